import QtQuick
import Brisel.Views.Dashboard

// The dashboard opened in its edit mode (the screenshot catalogue's entry).
DashboardView {
    Component.onCompleted: dashboard.enterEdit()
}
