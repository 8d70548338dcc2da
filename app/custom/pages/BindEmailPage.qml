import QtQuick
import Brisel.Custom.Pages
import Brisel.Custom.Widget
import Brisel.Widgets

// Gives the guest account an e-mail address and a password.
AuthPageScaffold {
    id: page

    objectName: "bindEmailPage"
    // The page's view model (tests).
    readonly property alias model: vm
    property string initEmail
    property bool passwordObscured: true

    showBack: true
    logoImage: AccountPages.asset("assets/images/custom/ic_login_logo.png")
    backgroundImage: AccountPages.asset("assets/images/custom/bg_login.png")
    backImage: AccountPages.asset("assets/images/custom/ic_back_brisel.png")

    BindEmailPageModel {
        id: vm

        flows: AccountPages.flows
        navigator: Hosts.navigator
        messages: Hosts.messages
        dialogs: Hosts.dialogs
        route: page.RouteScope.effectiveRoute
        initEmail: page.initEmail
        email: email.text
        password: password.text
    }

    Text {
        text: "绑定邮箱"
        font.pixelSize: 28
        font.bold: true
    }
    AuthFieldLabel {
        text: "邮箱"
    }
    AuthTextField {
        id: email

        objectName: "emailField"
        hint: "请设置邮箱账号用于登录(不验证邮箱)"
        keyboard: "email"
        focus: true
    }
    AuthFieldDivider {}
    AuthFieldLabel {
        text: "密码"
    }
    AuthPasswordField {
        id: password

        hint: "请设置邮箱密码用于登录"
        obscured: page.passwordObscured
        onToggled: page.passwordObscured = !page.passwordObscured
    }
    AuthFieldDivider {}
    Item {
        width: 1
        height: 30
    }
    AuthPrimaryButton {
        objectName: "bindButton"
        label: "绑定邮箱"
        busy: vm.busy
        onPressed: vm.submit()
    }
}
