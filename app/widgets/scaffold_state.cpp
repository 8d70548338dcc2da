/*
 * Keeps a page's search, keyword, loading and button state, and signals when a value changes.
 * Search mode ends either through exitSearching, which tells the page the text is now empty, or
 * through dropSearch, which leaves text and page alone. Keyword changes are held back until the
 * first frame, then reported through the event loop so that several changes give one report.
 */
#include "app/widgets/scaffold_state.h"

#include "app/widgets/navigator.h"

#include <QMetaObject>

namespace brisel {

ScaffoldState::ScaffoldState(QObject* parent) : QObject(parent) {}

void ScaffoldState::setSearchEnabled(bool on) {
    if (on == searchEnabled_) return;
    searchEnabled_ = on;
    if (!on && searching_) dropSearch();
    emit searchChanged();
}

void ScaffoldState::setAutoAddSearch(bool on) {
    if (on == autoAddSearch_) return;
    autoAddSearch_ = on;
    emit searchChanged();
}

void ScaffoldState::setReportsKeywords(bool on) {
    if (on == reportsKeywords_) return;
    reportsKeywords_ = on;
    emit reportsKeywordsChanged();
}

void ScaffoldState::setLoading(bool on) {
    if (on == loading_) return;
    loading_ = on;
    emit loadingChanged();
}

// The QPointer turns null when the route is destroyed, so callers then get null and not a dangling
// pointer.
RouteHandle* ScaffoldState::route() const { return qobject_cast<RouteHandle*>(route_.data()); }

void ScaffoldState::setRoute(RouteHandle* route) {
    if (route == route_) return;
    route_ = route;
    emit routeChanged();
}

void ScaffoldState::enterSearch() {
    if (!searchEnabled_ || searching_) return;
    searching_ = true;
    emit searchChanged();
}

void ScaffoldState::setSearchText(const QString& text) {
    // Cut before comparing: with 256 characters stored, one more typed at the end gives the same
    // text and no signal.
    const QString cut = text.left(kMaxSearchLength);
    if (cut == searchText_) return;
    searchText_ = cut;
    emit searchTextChanged();
    // Text set outside search mode is stored, but the page's search is not run.
    if (searching_) emit search(searchText_);
}

// Emits even when the text was already empty, so the page hears of the reset each time search mode
// is left through exitSearching.
void ScaffoldState::clearInput() {
    searchText_.clear();
    emit searchTextChanged();
    emit search(QString());
}

void ScaffoldState::clearPressed() {
    if (!searching_) return;
    if (!searchText_.isEmpty()) {
        clearInput();
        return;
    }
    popSearchLayer();
}

void ScaffoldState::popSearchLayer() {
    if (!searching_) return;
    // With no route or no layer to pop, no removal would follow to end the search, so the other
    // branch ends it directly.
    if (RouteHandle* r = route(); r && r->backLayers() > 0) {
        r->pop();  // the layer's removal runs exitSearching
    } else {
        exitSearching();
    }
}

void ScaffoldState::exitSearching() {
    if (!searching_) return;
    // Runs while searching_ is still true, so listeners receive the empty text before they see
    // search mode end.
    clearInput();
    searching_ = false;
    emit searchChanged();
}

void ScaffoldState::dropSearch() {
    if (!searching_) return;
    searching_ = false;
    emit searchChanged();
}

void ScaffoldState::addKeyword(const QString& keyword) {
    if (keywords_.contains(keyword)) return;
    keywords_ = QStringList(keywords_) << keyword;
    emit keywordsChanged();
    reportKeywordsLater();
}

void ScaffoldState::deleteKeyword(const QString& keyword) {
    const qsizetype at = keywords_.indexOf(keyword);
    if (at < 0) return;
    QStringList next = keywords_;
    next.removeAt(at);
    keywords_ = next;
    emit keywordsChanged();
    reportKeywordsLater();
}

void ScaffoldState::userScrolled(double delta) {
    if (delta == 0) return;
    // Only the sign counts: 5 collapses the button, -5 extends it, and further scrolling the same
    // way emits nothing.
    const bool extended = delta < 0;
    if (extended == fabExtended_) return;
    fabExtended_ = extended;
    emit fabExtendedChanged();
}

void ScaffoldState::firstFrameDrawn() {
    if (firstFrame_) return;
    firstFrame_ = true;
    reportPending_ = true;
    reportKeywordsLater();
}

void ScaffoldState::reportKeywordsLater() {
    // Earlier changes need no queueing, since firstFrameDrawn reports the whole list.
    if (!firstFrame_) return;
    reportPending_ = true;
    // After the frame that shows the change; changes in one turn of the
    // event loop are told once.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Two keywords added in one turn queue two calls: the first reports the list with both
            // and clears the flag, the second returns here.
            if (!reportPending_) return;
            reportPending_ = false;
            // Read at delivery: while reporting is off the report is dropped, not kept for later.
            if (reportsKeywords_) emit keywordsUpdated(keywords_);
        },
        Qt::QueuedConnection);
}

}  // namespace brisel
