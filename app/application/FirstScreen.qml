import QtQuick
import Brisel.Custom.Pages
import Brisel.Shell

// The navigator's first page: the account splash, which finds the backend,
// restores the session (or signs in by device) and opens home or login
// alone. It starts once the client's own start-up (the core) has finished.
SplashPage {
    ready: Shell.ready
}
