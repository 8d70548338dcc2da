import QtQuick
import Brisel.Custom.Pages
import Brisel.Custom.Widget
import Brisel.Widgets

// A new account: e-mail, the e-mail code when the backend asks for one,
// the password twice and an optional invitation code.
AuthPageScaffold {
    id: page

    objectName: "registerPage"
    // The page's view model (tests).
    readonly property alias model: vm
    property bool passwordObscured: true
    property bool confirmObscured: true

    showBack: true
    logoImage: AccountPages.asset("assets/images/custom/ic_login_logo.png")
    backgroundImage: AccountPages.asset("assets/images/custom/bg_login.png")
    backImage: AccountPages.asset("assets/images/custom/ic_back_brisel.png")

    RegisterPageModel {
        id: vm

        flows: AccountPages.flows
        navigator: Hosts.navigator
        messages: Hosts.messages
        dialogs: Hosts.dialogs
        route: page.RouteScope.effectiveRoute
        email: email.text
        code: code.text
        password: password.text
        confirm: confirm.text
        invite: invite.text
        countdown.shown: page.visible && (!Hosts.navigator || !vm.route || Hosts.navigator.current === vm.route)
    }

    Text {
        text: "注册"
        font.pixelSize: 28
        font.bold: true
    }
    Item {
        width: 1
        height: 8
    }
    AuthLinkLine {
        lead: "已有账号？"
        link: "马上登录"
        onTapped: vm.backToLogin()
    }
    AuthFieldLabel {
        text: "邮箱"
    }
    AuthTextField {
        id: email

        objectName: "emailField"
        hint: "请输入登录邮箱账号(不验证邮箱)"
        label: "邮箱"
        keyboard: "email"
        focus: true
    }
    AuthFieldDivider {}
    AuthFieldLabel {
        visible: vm.emailCheckEnabled
        text: "邮箱验证码"
    }
    Item {
        visible: vm.emailCheckEnabled
        width: parent.width
        height: code.implicitHeight

        AuthTextField {
            id: code

            objectName: "codeField"
            anchors.left: parent.left
            anchors.right: codeButton.left
            anchors.rightMargin: 8
            hint: "请输入邮箱验证码"
            label: "邮箱验证码"
            keyboard: "number"
        }
        CodeButton {
            id: codeButton

            objectName: "codeButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            label: vm.countdown.label
            counting: vm.countdown.running
            onPressed: vm.sendCode()
        }
    }
    AuthFieldDivider {
        visible: vm.emailCheckEnabled
    }
    AuthFieldLabel {
        text: "密码"
    }
    AuthPasswordField {
        id: password

        hint: "请输入密码"
        label: "密码"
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
        label: "再次密码"
        obscured: page.confirmObscured
        onToggled: page.confirmObscured = !page.confirmObscured
    }
    AuthFieldDivider {}
    AuthFieldLabel {
        text: "邀请码(选填)"
    }
    AuthTextField {
        id: invite

        hint: "请输入邀请人的邀请码"
        label: "邀请码(选填)"
    }
    AuthFieldDivider {}
    Item {
        width: 1
        height: 30
    }
    AuthPrimaryButton {
        objectName: "registerButton"
        label: "注册"
        busy: vm.busy
        onPressed: vm.submit()
    }
}
