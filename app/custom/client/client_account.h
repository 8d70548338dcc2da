#pragma once

// The account flows of the running client. The shell makes one
// `AccountFlows` once start-up has built the state container, with its
// ports on the container's cells and actions (`containerAccountPorts`), and
// hands it to the views as the QML singleton `Account` of "Brisel.Account"
// 1.0:
//
//   import Brisel.Account
//   readonly property Splash splash: Account.createSplash(page)   // owned by the page
//   Account.accelerate.connectTap(running)                        // kept alive
//   Account.userInfo.value                                        // the signed-in user's record
//
// A test builds its own flows (over the stand-in backend, a seeded global
// state) and registers them the same way before its engine loads a page.

#include "app/custom/providers/account_flows.h"

#include <memory>

namespace brisel {

class StateContainer;

// The hooks the account flows need, on `container`'s cells and actions (the
// user-info hooks are left to AccountFlows). `container` must outlive them.
AccountFlowPorts containerAccountPorts(StateContainer& container);

// The flows over `container` and the installed account layer, preferences
// and data protection.
std::unique_ptr<AccountFlows> makeClientAccountFlows(StateContainer& container, AccountServices& account,
                                                     QObject* parent = nullptr);

// Registers `flows` as the singleton `Account` of "Brisel.Account" 1.0, with
// the notifiers' types (made only through it). `flows` must outlive every
// engine that uses it.
void registerAccountQmlType(AccountFlows* flows);

}  // namespace brisel
