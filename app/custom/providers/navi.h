#pragma once

// The web directory (`naviProvider`): an asynchronous cell whose value is
// loading while the directory loads, then a NaviState. The directory is the
// bundled document, with the backend's promoted sites put at the head of the
// popular sites; any failure of the promotions leaves the document as it
// is, while a document that cannot be read is NaviError (and no promotions
// are asked for). A new load happens only when the cell is made again.

#include "app/custom/providers/account_notifier_support.h"
#include "app/custom/service/api_service.h"
#include "app/custom/states/navi_state.h"
#include "app/state/async_cell.h"

#include <QString>

#include <functional>

namespace brisel {

class Navi : public AsyncCell<NaviState> {
    Q_OBJECT

  public:
    // `readDocument` gives the directory document's text (default: the
    // bundled assets/data/web_navi.json); it throws when it cannot.
    explicit Navi(std::function<ApiService&()> api = defaultAccountApi(),
                  std::function<QByteArray()> readDocument = bundledWebNavi(), QObject* parent = nullptr);

    // Reads `assets/data/web_navi.json` of the program's asset folder.
    static std::function<QByteArray()> bundledWebNavi();
};

}  // namespace brisel
