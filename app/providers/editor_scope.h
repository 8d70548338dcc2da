#pragma once

// The record a proxy-group or rule editor works on lives in the editor's own
// scope, not in the state container: the view that opens an editor makes a
// scope over its parent that provides the record, the editor reads and
// replaces it through the scope's cell (an equal record announces nothing),
// and the cell goes with the scope. Asking a scope that provides no such
// record (the container's root scope among them) fails with
// "Initialization proxyGroupProvider error" or "Initialization RuleProvider
// error".
//
//   auto scope = EditorScope::forProxyGroup(container.editorScope(), group);
//   scope->proxyGroupProvider().update([](ProxyGroup g) { g.name = "new"; return g; });

#include "app/models/profile_config.h"
#include "app/models/rule.h"
#include "app/providers/database_cells.h"
#include "app/state/cell.h"

#include <memory>
#include <optional>
#include <stdexcept>

namespace brisel {

class EditorScopeError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

class ProxyGroupProvider : public Cell<ProxyGroup> {
  public:
    using Cell::Cell;
};

class RuleProvider : public Cell<Rule> {
  public:
    using Cell::Cell;
};

class EditorScope {
  public:
    // A root scope: provides nothing.
    EditorScope() = default;
    EditorScope(const EditorScope&) = delete;
    EditorScope& operator=(const EditorScope&) = delete;

    // A scope under `parent` holding the group being edited; the parent
    // must outlive it.
    static std::unique_ptr<EditorScope> forProxyGroup(const EditorScope& parent, ProxyGroup group);
    static std::unique_ptr<EditorScope> forRule(const EditorScope& parent, Rule rule);

    // The nearest scope's record, from this scope up; throws
    // EditorScopeError when none provides it.
    ProxyGroupProvider& proxyGroupProvider() const;
    RuleProvider& ruleProvider() const;

  private:
    explicit EditorScope(const EditorScope* parent) : parent_(parent) {}

    const EditorScope* parent_ = nullptr;
    std::unique_ptr<ProxyGroupProvider> proxyGroup_;
    std::unique_ptr<RuleProvider> rule_;
};

}  // namespace brisel
