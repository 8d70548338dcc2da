import QtQuick
import Brisel.Widgets
import Brisel.Views.Config

// A list of texts, or a map of texts ([{key, value}]), edited on the list or
// map editor page; a page closed without a result writes nothing.
ListItem {
    id: row

    property alias field: option.field
    property bool isMap: false
    property string pageTitle: row.title
    property int entryMaxLength: 512
    property int keyMaxLength: 512
    property int valueMaxLength: 2048

    form: ListItemForm.Open
    blur: false
    page: row.isMap ? "qrc:/qt/qml/Brisel/Widgets/MapInputPage.qml" : "qrc:/qt/qml/Brisel/Widgets/ListInputPage.qml"
    pageProperties: row.isMap ? {title: row.pageTitle, items: option.value, keyMaxLength: row.keyMaxLength,
                                 valueMaxLength: row.valueMaxLength}
                              : {title: row.pageTitle, items: option.value, maxLength: row.entryMaxLength}
    onUpdated: v => {
        if (v !== undefined && v !== null)
            option.write(v);
    }

    CoreOptionField {
        id: option
    }
}
