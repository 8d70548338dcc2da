import QtQuick
import Brisel.Custom.Pages
import Brisel.Custom.Widget
import Brisel.Widgets

// The signed-in e-mail account's new password.
AuthPageScaffold {
    id: page

    objectName: "changePasswordPage"
    // The page's view model (tests).
    readonly property alias model: vm
    property bool currentObscured: true
    property bool passwordObscured: true
    property bool confirmObscured: true

    showBack: true
    logoImage: AccountPages.asset("assets/images/custom/ic_login_logo.png")
    backgroundImage: AccountPages.asset("assets/images/custom/bg_login.png")
    backImage: AccountPages.asset("assets/images/custom/ic_back_brisel.png")

    ChangePasswordPageModel {
        id: vm

        flows: AccountPages.flows
        navigator: Hosts.navigator
        messages: Hosts.messages
        dialogs: Hosts.dialogs
        route: page.RouteScope.effectiveRoute
        current: current.text
        password: password.text
        confirm: confirm.text
    }

    Text {
        text: "修改密码"
        font.pixelSize: 28
        font.bold: true
    }
    AuthFieldLabel {
        text: "当前密码"
    }
    AuthPasswordField {
        id: current

        hint: "请输入当前密码"
        obscured: page.currentObscured
        onToggled: page.currentObscured = !page.currentObscured
    }
    AuthFieldDivider {}
    AuthFieldLabel {
        text: "新密码"
    }
    AuthPasswordField {
        id: password

        hint: "请输入新密码"
        obscured: page.passwordObscured
        onToggled: page.passwordObscured = !page.passwordObscured
    }
    AuthFieldDivider {}
    AuthFieldLabel {
        text: "再次密码"
    }
    AuthPasswordField {
        id: confirm

        hint: "请输入再次密码"
        obscured: page.confirmObscured
        onToggled: page.confirmObscured = !page.confirmObscured
    }
    AuthFieldDivider {}
    Item {
        width: 1
        height: 30
    }
    AuthPrimaryButton {
        objectName: "changeButton"
        label: "确认修改"
        busy: vm.busy
        onPressed: vm.submit()
    }
}
