/*
 * The factories link a new scope to its parent and give it one record cell; the lookups climb
 * those links, so a rule editor opened under a group editor reaches both records, and a nearer
 * cell hides one further up.
 */
#include "app/providers/editor_scope.h"

namespace brisel {

std::unique_ptr<EditorScope> EditorScope::forProxyGroup(const EditorScope& parent, ProxyGroup group) {
    // The constructor is private, so std::make_unique cannot call it.
    std::unique_ptr<EditorScope> scope(new EditorScope(&parent));
    scope->proxyGroup_ =
        std::make_unique<ProxyGroupProvider>(QStringLiteral("proxyGroupProvider"), std::move(group));
    return scope;
}

std::unique_ptr<EditorScope> EditorScope::forRule(const EditorScope& parent, Rule rule) {
    std::unique_ptr<EditorScope> scope(new EditorScope(&parent));
    scope->rule_ = std::make_unique<RuleProvider>(QStringLiteral("ruleProvider"), std::move(rule));
    return scope;
}

ProxyGroupProvider& EditorScope::proxyGroupProvider() const {
    // Begins with this scope itself; a root's null parent ends the walk and leads to the throw.
    for (const EditorScope* scope = this; scope != nullptr; scope = scope->parent_) {
        if (scope->proxyGroup_) return *scope->proxyGroup_;
    }
    throw EditorScopeError("Initialization proxyGroupProvider error");
}

RuleProvider& EditorScope::ruleProvider() const {
    for (const EditorScope* scope = this; scope != nullptr; scope = scope->parent_) {
        if (scope->rule_) return *scope->rule_;
    }
    throw EditorScopeError("Initialization RuleProvider error");
}

}  // namespace brisel
