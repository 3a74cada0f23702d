// The binder: turns a built statement into its bound form, in place, once, before it runs.
//
// Usage:
//   ast::Statement statement = ...;                       // from the builder
//   bind_statement(statement, FunctionRegistry::builtin());
//   // run it any number of times; the bound tree is read-only from here on
//
// What binding fills in (fields declared in ast/binding.h and next to the nodes):
// - Variables. Each top-level single query (UNION part) has one row layout of
//   `SingleQuery::frame_width` slots, shared by everything nested in it (comprehensions, pattern
//   predicates and comprehensions, EXISTS subqueries, FOREACH bodies). Each binding of a name gets
//   its own slot; `Variable::slot` is the slot of the binding in scope where the variable is read,
//   or kNoSlot when none is ("Variable not found: x" is raised only when it is evaluated).
//   Scopes follow the clauses: MATCH, OPTIONAL MATCH, CREATE and MERGE add their pattern's new
//   variables, UNWIND and CALL ... YIELD their variables; WITH and RETURN replace the scope by
//   their projected names; FOREACH, comprehension, quantifier and reduce variables are visible
//   only inside their body. Scopes are ordered by first binding: that is the column order of
//   `RETURN *`. MATCH binds each path pattern's elements in written order, then its path (a
//   shortest path: its ends, then its relationships, then the path); CREATE binds a step's node
//   before its relationship; a grouping projection its grouping items before its aggregate items.
// - Row orders. A row shows the names of a path pattern in the order its clause bound them for
//   that row: a part OPTIONAL MATCH left out shows its path before its elements, a part MERGE
//   created shows each step's node before its relationship. Where that differs from the matched
//   order, the part gets a bit (`PatternPart::order_bit`) that such a row carries in the query's
//   order slot (`PatternPart::order_slot`, one per single query, made only when needed), and
//   `*` records where those names go in such rows (`Projection::item_orders`). A CREATE's inline
//   map sees the names bound before its element is created; a MERGE's maps see only the names
//   bound before the MERGE (they are all evaluated before anything of it is bound).
// - Patterns. `NodePattern::slot` / `RelationshipPattern::slot` / `PatternPart::slot` are the
//   slots of their variables; `bound` is true when the variable already has a value when the
//   element is matched (from an earlier clause, or an earlier element of the same pattern or
//   clause), so the element only checks it. Property maps given as `$param` get
//   `Properties::parameter_slot`. An inline map of a matched pattern sees only the names bound
//   before its element is matched; a name its own element or a later one binds is not in scope.
// - Projections. `ProjectionItem::slot` is where the projected value goes. An item that projects
//   a variable under its own name (`WITH n`, `RETURN n`, each name of `*`) keeps that variable's
//   slot; every other item gets a fresh slot, so a projection can write its values into the row
//   it received without overwriting what other items still read. `*` is expanded into explicit
//   items (one per name in scope, alias-less, `original_text` = the name) and `star`/`items.all`
//   are cleared. The WHERE of a WITH sees only the projected names. ORDER BY expressions see the
//   projected names first, then the names in scope before the projection.
// - Clause variables: `UnwindClause::slot`, `ForeachClause::slot`, `YieldItem::slot`, and the
//   `slot` of the SET/REMOVE items that name a variable (kNoSlot when not in scope).
// - Calls. `FunctionCall::function` is looked up once (null when unknown: the call raises
//   "Unknown function" when evaluated); `FunctionCall::aggregate` marks the aggregate functions.
//   `=~` with a constant pattern that compiles gets `BinaryOp::regex`.
// - Parameters. `Parameter::slot` indexes `Query::parameter_names` of the top-level query.
//
// Binding never raises an error that running would raise (or not raise) differently. Trees of any
// depth the builder accepts are bound without recursion proportional to operator chains.
#pragma once

#include "ast/query.h"
#include "executor/functions/registry.h"

namespace zub {

// Returns false when the bound form depends on something that may change between runs (the
// columns of a procedure called without YIELD come from the test-procedure registry), so the
// bound statement must not be reused.
bool bind_statement(ast::Statement& statement, const FunctionRegistry& functions);

}  // namespace zub
