#pragma once

// The state of a page's scaffold (CommonScaffold.qml): search mode, the
// search text, keyword chips, the loading line and whether the floating
// button is extended. Each is its own property, so the scaffold's body is
// never rebuilt for them.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace brisel {

class RouteHandle;

class ScaffoldState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The page offers search; with autoAddSearch the bar shows its button.
    Q_PROPERTY(bool searchEnabled READ searchEnabled WRITE setSearchEnabled NOTIFY searchChanged)
    Q_PROPERTY(bool autoAddSearch READ autoAddSearch WRITE setAutoAddSearch NOTIFY searchChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchChanged)
    Q_PROPERTY(bool showSearchButton READ showSearchButton NOTIFY searchChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchTextChanged)
    Q_PROPERTY(int maxSearchLength READ maxSearchLength CONSTANT)
    Q_PROPERTY(QStringList keywords READ keywords NOTIFY keywordsChanged)
    Q_PROPERTY(
        bool reportsKeywords READ reportsKeywords WRITE setReportsKeywords NOTIFY reportsKeywordsChanged)
    Q_PROPERTY(bool loading READ loading WRITE setLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool fabExtended READ fabExtended NOTIFY fabExtendedChanged)
    // The page's route: leaving search pops the back layer through it.
    Q_PROPERTY(brisel::RouteHandle* route READ route WRITE setRoute NOTIFY routeChanged)
  public:
    static constexpr int kMaxSearchLength = 256;

    explicit ScaffoldState(QObject* parent = nullptr);

    bool searchEnabled() const { return searchEnabled_; }
    void setSearchEnabled(bool on);
    bool autoAddSearch() const { return autoAddSearch_; }
    void setAutoAddSearch(bool on);
    bool searching() const { return searching_; }
    bool showSearchButton() const { return searchEnabled_ && autoAddSearch_ && !searching_; }
    QString searchText() const { return searchText_; }
    int maxSearchLength() const { return kMaxSearchLength; }
    QStringList keywords() const { return keywords_; }
    bool reportsKeywords() const { return reportsKeywords_; }
    void setReportsKeywords(bool on);
    bool loading() const { return loading_; }
    void setLoading(bool on);
    bool fabExtended() const { return fabExtended_; }
    RouteHandle* route() const;
    void setRoute(RouteHandle* route);

    // The search button: search mode with an empty query.
    Q_INVOKABLE void enterSearch();
    // The field's text changed (already cut to the limit by its formatter).
    Q_INVOKABLE void setSearchText(const QString& text);
    // The close button: empties a field with text, else ends search mode
    // through the route (the back layer goes, then exitSearching runs).
    Q_INVOKABLE void clearPressed();
    // The back arrow of the searching bar.
    Q_INVOKABLE void popSearchLayer();
    // Ends search mode: the field is emptied (the page hears the empty
    // text), then the query goes. Nothing when not searching.
    Q_INVOKABLE void exitSearching();
    // The page ends search from outside (its search state lost its query):
    // the field and the page hear nothing.
    Q_INVOKABLE void dropSearch();

    // Adds a keyword chip unless it is there already.
    Q_INVOKABLE void addKeyword(const QString& keyword);
    // Removes the first occurrence.
    Q_INVOKABLE void deleteKeyword(const QString& keyword);

    // The body scrolled: forward (towards the end) collapses the floating
    // button, backward extends it.
    Q_INVOKABLE void userScrolled(double delta);

    // The scaffold's first frame was drawn: the page hears the keywords.
    Q_INVOKABLE void firstFrameDrawn();

  signals:
    void searchChanged();
    void searchTextChanged();
    void keywordsChanged();
    void reportsKeywordsChanged();
    void loadingChanged();
    void fabExtendedChanged();
    void routeChanged();
    // The page's search callback: the text on every change, no delay.
    void search(const QString& text);
    // The page's keyword callback: after the first frame, then after every
    // change of the list (never for a rebuild that changed nothing).
    void keywordsUpdated(const QStringList& keywords);

  private:
    void clearInput();
    void reportKeywordsLater();

    QPointer<QObject> route_;
    QString searchText_;
    QStringList keywords_;
    bool searchEnabled_ = false;
    bool autoAddSearch_ = false;
    bool searching_ = false;
    bool reportsKeywords_ = false;
    bool loading_ = false;
    bool fabExtended_ = true;
    bool firstFrame_ = false;
    bool reportPending_ = false;
};

}  // namespace brisel
