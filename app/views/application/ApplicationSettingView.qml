import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Application

// The application's switches, one row per field.
BaseScaffold {
    id: page

    objectName: "applicationSettingView"
    title: L10n.revision >= 0 ? L10n.tr("application") : ""
    scrollTarget: list

    ListView {
        id: list

        objectName: "applicationSettingList"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: true
        model: AppSettingRowsModel {
            id: rows
        }

        delegate: ListItem {
            required property int index
            required property var model

            objectName: "appSetting_" + model.field
            // Capped and centred in a wide window.
            x: (ListView.view.width - width) / 2
            width: Theme.contentWidth(ListView.view.width)
            form: ListItemForm.Toggle
            title: L10n.revision >= 0 ? L10n.tr(model.titleKey) : ""
            subtitle: L10n.revision >= 0 ? L10n.tr(model.subtitleKey) : ""
            value: model.value
            onUpdated: next => rows.setValue(index, next)
        }

        ScrollBar.vertical: CommonScrollBar {}
    }
}
