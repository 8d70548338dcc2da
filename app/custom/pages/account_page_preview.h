#pragma once

// What the account pages show while the run has no account flows: per
// page, the figures, rows or message of the screenshot catalogue
// (tests/fixtures/ui/*/account_pages.json). Only whoever draws the pages
// without an account installs one (the screenshot program, the page walk),
// for as long as it draws; a page made with none installed, or with flows,
// shows no preview.

#include <QVariantMap>

namespace brisel {

struct AccountPagePreview {
    QVariantMap values;
};

}  // namespace brisel
