import QtQuick
import QtQuick.Controls
import Brisel.Custom.Pages
import Brisel.Custom.Widget
import Brisel.Widgets

// Sign-in with e-mail and password; links to registration, the password
// reset and the terms. Works by keyboard: Tab through the fields and the
// box, Enter signs in.
AuthPageScaffold {
    id: page

    objectName: "loginPage"
    // The page's view model (tests).
    readonly property alias model: vm
    property bool passwordObscured: true

    logoImage: AccountPages.asset("assets/images/custom/ic_login_logo.png")
    backgroundImage: AccountPages.asset("assets/images/custom/bg_login.png")
    backImage: AccountPages.asset("assets/images/custom/ic_back_brisel.png")

    LoginPageModel {
        id: vm

        flows: AccountPages.flows
        navigator: Hosts.navigator
        messages: Hosts.messages
        dialogs: Hosts.dialogs
        route: page.RouteScope.effectiveRoute
        email: email.text
        password: password.text
    }

    Text {
        text: "登录"
        font.pixelSize: 28
        font.bold: true
    }
    Item {
        width: 1
        height: 8
    }
    AuthLinkLine {
        objectName: "registerLink"
        lead: "还没有账号,"
        link: "立即注册"
        onTapped: vm.openRegister()
    }
    AuthFieldLabel {
        text: "邮箱"
    }
    AuthTextField {
        id: email

        objectName: "emailField"
        hint: "请输入登录邮箱账号"
        label: "邮箱"
        focus: true
        onAccepted: vm.login()
    }
    AuthFieldDivider {}
    AuthFieldLabel {
        text: "密码"
    }
    AuthPasswordField {
        id: password

        objectName: "passwordField"
        hint: "请输入密码"
        label: "密码"
        obscured: page.passwordObscured
        onToggled: page.passwordObscured = !page.passwordObscured
        onAccepted: vm.login()
    }
    AuthFieldDivider {}
    Item {
        width: parent.width
        height: 40

        Text {
            objectName: "forgetLink"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "忘记密码？"
            font.pixelSize: 14
            color: "#000100"

            TapControl {
                objectName: "forgetLinkControl"
                anchors.fill: parent
                role: Accessible.Link
                text: parent.text
                onActivated: vm.openForgetPassword()
            }
        }
    }
    AuthPrimaryButton {
        id: loginButton

        objectName: "loginButton"
        label: "登录"
        busy: vm.busy
        onPressed: vm.login()
    }
    Item {
        width: 1
        height: 16
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4

        AuthCheckBox {
            id: terms

            objectName: "termsBox"
            anchors.verticalCenter: parent.verticalCenter
            checked: vm.termsAccepted
            text: termsText.text
            onToggled: vm.termsAccepted = checked
            Accessible.name: termsText.text
            Keys.onReturnPressed: vm.login()
            Keys.onEnterPressed: vm.login()
        }
        Text {
            id: termsText

            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, page.width - 60 - 60)
            wrapMode: Text.Wrap
            text: "使用前请阅读并同意《服务条款及隐私政策》"
            font.pixelSize: 13

            TapControl {
                objectName: "termsLink"
                anchors.fill: parent
                role: Accessible.Link
                text: parent.text
                onActivated: vm.openServiceTerms()
            }
        }
    }
}
