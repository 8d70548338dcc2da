import QtQuick
import QtTest
import Brisel.Custom.Pages

// The login form works by keyboard alone: Tab goes through the e-mail and
// password fields, the password's eye, the reset link, the button and the
// terms box; Enter signs in (here: the local checks answer, one at a time).
Item {
    id: top

    width: 400
    height: 900

    LoginPage {
        id: page

        anchors.fill: parent
    }

    SignalSpy {
        id: refused

        target: page.model
        signalName: "refused"
    }

    TestCase {
        name: "LoginKeyboard"
        when: windowShown

        function test_tabAndEnter() {
            const email = findChild(page, "emailField");
            const box = findChild(page, "termsBox");
            const button = findChild(page, "loginButton");
            verify(email && box && button);
            email.forceActiveFocus();
            tryVerify(() => email.activeFocus);

            // Enter with nothing typed: the e-mail check answers.
            keyClick(Qt.Key_Return);
            compare(refused.count, 1);
            compare(refused.signalArguments[0][0], "请输入登录邮箱账号");

            keyClick(Qt.Key_A);
            keyClick(Qt.Key_At);
            keyClick(Qt.Key_B);
            compare(page.model.email, "a@b");
            keyClick(Qt.Key_Tab);
            keyClick(Qt.Key_Return);
            compare(refused.count, 2);
            compare(refused.signalArguments[1][0], "请输入密码");

            keyClick(Qt.Key_X);
            compare(page.model.password, "x");
            // On to the eye: Space shows the password and hides it again.
            keyClick(Qt.Key_Tab);
            verify(!email.activeFocus && !button.activeFocus);
            verify(page.passwordObscured);
            keyClick(Qt.Key_Space);
            verify(!page.passwordObscured);
            keyClick(Qt.Key_Space);
            verify(page.passwordObscured);
            // On to the password reset link, the button, then the terms
            // box: Space unticks it.
            keyClick(Qt.Key_Tab);
            tryVerify(() => findChild(page, "forgetLinkControl").activeFocus);
            keyClick(Qt.Key_Tab);
            tryVerify(() => button.activeFocus);
            keyClick(Qt.Key_Tab);
            tryVerify(() => box.activeFocus);
            keyClick(Qt.Key_Space);
            verify(!page.model.termsAccepted);
            keyClick(Qt.Key_Return);
            compare(refused.count, 3);
            compare(refused.signalArguments[2][0], "请先同意服务条款");
            keyClick(Qt.Key_Space);
            verify(page.model.termsAccepted);
            // Every check passes: no refusal (nothing to sign in to here).
            keyClick(Qt.Key_Return);
            compare(refused.count, 3);
        }
    }
}
