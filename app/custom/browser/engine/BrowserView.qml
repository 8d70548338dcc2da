import QtQuick
import QtWebEngine

// The browser page's web view, made once its host (the page's model) is
// ready: profile prepared and cookies set. Every report goes to the host,
// which decides; navigations the host takes never reach the engine.
Item {
    id: root

    // The page's model, set by the page's Loader once the view is made.
    property QtObject host: null
    readonly property bool hasView: web.item !== null

    // The profile's network context is made with its first page; the
    // cookie store acts only then. A blank page that loads nothing from the
    // network brings it up while the cookies are prepared.
    Loader {
        active: root.host !== null && root.host.profile !== null && !root.host.ready
        sourceComponent: WebEngineView {
            visible: false
            width: 1
            height: 1
            profile: root.host.profile
            Component.onCompleted: url = "about:blank"
        }
    }
    Loader {
        id: web

        anchors.fill: parent
        active: root.host !== null && root.host.ready && root.host.showsView
        sourceComponent: WebEngineView {
            id: view

            profile: root.host.profile
            settings.unknownUrlSchemePolicy: WebEngineSettings.DisallowUnknownUrlSchemes
            Component.onCompleted: {
                if (root.host.initialUrl.toString() !== "")
                    view.url = root.host.initialUrl;
            }
            onNavigationRequested: function (request) {
                if (root.host.takeNavigation(request.url))
                    request.reject();
            }
            onLoadingChanged: function (info) {
                if (info.status === WebEngineLoadingInfo.LoadStartedStatus)
                    root.host.reportLoadStarted(info.url);
                else
                    root.host.reportLoadStopped(info.url, info.status === WebEngineLoadingInfo.LoadFailedStatus, info.errorString, view.canGoBack);
            }
            onCanGoBackChanged: root.host.reportHistory(view.url, view.canGoBack)
            onLoadProgressChanged: root.host.reportProgress(view.loadProgress)
            onTitleChanged: root.host.reportTitle(view.title)
            onUrlChanged: root.host.reportUrl(view.url)
            onWindowCloseRequested: root.host.reportWindowClose()
            onRenderProcessTerminated: function (status, exitCode) {
                root.host.reportRenderEnded(status !== WebEngineView.NormalTerminationStatus);
            }
        }
    }

    Connections {
        function onGoBackRequested() {
            if (web.item)
                web.item.goBack();
        }
        function onStopRequested() {
            if (web.item)
                web.item.stop();
        }

        target: root.host
    }
}
