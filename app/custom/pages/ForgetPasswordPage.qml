import QtQuick
import Brisel.Custom.Pages
import Brisel.Custom.Widget
import Brisel.Widgets

// A new password by e-mail code; signs in with it afterwards.
AuthPageScaffold {
    id: page

    objectName: "forgetPasswordPage"
    // The page's view model (tests).
    readonly property alias model: vm
    property bool passwordObscured: true
    property bool confirmObscured: true

    showBack: true
    logoImage: AccountPages.asset("assets/images/custom/ic_login_logo.png")
    backgroundImage: AccountPages.asset("assets/images/custom/bg_login.png")
    backImage: AccountPages.asset("assets/images/custom/ic_back_brisel.png")

    ForgotPasswordPageModel {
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
        countdown.shown: page.visible && (!Hosts.navigator || !vm.route || Hosts.navigator.current === vm.route)
    }

    Text {
        text: "忘记密码"
        font.pixelSize: 28
        font.bold: true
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
        text: "邮箱验证码"
    }
    Item {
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
    AuthFieldDivider {}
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
    Item {
        width: 1
        height: 30
    }
    AuthPrimaryButton {
        objectName: "resetButton"
        label: "重置密码"
        busy: vm.busy
        onPressed: vm.submit()
    }
}
