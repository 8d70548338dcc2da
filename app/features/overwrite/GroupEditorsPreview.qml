import QtQuick
import QtQuick.Controls
import Brisel.Features.Overwrite
import Brisel.L10n
import Brisel.Widgets

// The group editor opened over the group list at once, chosen by the
// route's name: on the first group ("…/group_editor") or a new one
// ("…/group_editor_new"), or one of its pages on the first group:
// "…/group_proxies", "…/group_add_proxies", "…/group_providers",
// "…/group_add_providers", "…/group_icon" (each also with "_empty": on a
// new group). For reviews of the editor and its screenshots.
CustomProxyGroupsView {
    id: root

    readonly property string routeName: RouteScope.effectiveRoute ? RouteScope.effectiveRoute.name : ""
    readonly property string page: root.routeName.substring(root.routeName.lastIndexOf("/") + 1)
    readonly property bool isNew: root.page.endsWith("_new") || root.page.endsWith("_empty")
    property bool opened: false
    // Stored groups are read from the database: wait for the first one.
    readonly property bool ready: root.routeName.length > 0 && (root.isNew || root.groups.count > 0)

    objectName: "groupEditorsPreview"

    onReadyChanged: root.show()
    Component.onCompleted: root.show()

    function show() {
        if (!root.ready || root.opened)
            return;
        root.opened = true;
        const sheet = root.openEditor(root.isNew ? -1 : 0, false);
        if (!sheet)
            return;
        const name = root.page.replace(/_empty$/, "").replace(/_new$/, "");
        const pages = {
            "group_proxies": ["EditProxiesView.qml", {kind: GroupMembersModel.Proxies}],
            "group_providers": ["EditProxiesView.qml", {kind: GroupMembersModel.Providers}],
            "group_add_proxies": ["AddProxiesView.qml", {kind: GroupAddModel.Proxies}],
            "group_add_providers": ["AddProxiesView.qml", {kind: GroupAddModel.Providers}],
            "group_icon": ["IconEditView.qml", {icon: sheet.session.icon}]
        };
        const found = pages[name];
        if (found) {
            found[1].sheet = sheet;
            sheet.push(Qt.resolvedUrl(found[0]), found[1]);
        }
    }
}
