#pragma once

// Registers the QML module Brisel.State: Cell, AsyncCell, Family and
// RecordListModel (made in C++, read in QML) and CellHandle (a QML object
// holding one family member while it lives). Call once before loading QML
// that imports it.

namespace brisel {

void registerStateQmlTypes();

}  // namespace brisel
