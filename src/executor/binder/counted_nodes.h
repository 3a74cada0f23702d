// Finds the node variables (and single-hop relationship variables) of MATCH patterns whose
// values are only ever counted, or of whose nodes only properties are read.
//
// `MATCH (a {id: $x})-->(b) RETURN count(b)` reads nothing of b but whether it is null, so the
// matcher need not copy b's record into a node value for every match. For such an element the
// pass sets `NodePattern::counted_only`; the matcher then binds a cheap non-null stand-in (the
// node id as an integer), which count(b) and count(DISTINCT b) count exactly as the node values.
//
// `MATCH (n:Person) RETURN n.id, n.name` reads only properties of n. In a query that changes
// nothing in the store (no updating clause, no procedure call), n gets the same stand-in and each
// of its reads `n.key` is marked `PropertyAccess::stored_node`: it reads the stored node the id
// names, which is what the node value would have held.
//
// The same holds for a single hop's relationship variable (RelationshipPattern::counted_only),
// counted only: reading its properties keeps its value.
//
// id(v) reads only the id a stand-in holds: such a call is not a use either, and it is marked
// `FunctionCall::id_of_stand_in` when v gets a stand-in. A node a top-level CREATE makes gets one
// too when nothing but id() and count() reads it (`CREATE (n:P) RETURN id(n)`).
//
// A top-level CREATE that links bound nodes reads only their ids, so such a use does not keep a
// node variable from being marked: `MATCH (a {id: 1}), (b {id: 2}) CREATE (a)-[:R]->(b)` binds
// stand-ins for a and b, and the CREATE elements are marked `NodePattern::takes_stand_in`. A part
// with a path variable reads the node values and counts as any other use.
//
// An element qualifies when it introduces its variable in a top-level MATCH or OPTIONAL MATCH of
// a single query, its path pattern has no path variable and is not a shortestPath, and nothing
// else in the single query (nested queries and pattern expressions included) names the
// variable's slot except as the sole argument of count(...) or id(...), as the target of a
// property read or as a bound node of such a CREATE.
#pragma once

#include "ast/query.h"

namespace zub {

void mark_counted_only_nodes(ast::Statement& statement);

}  // namespace zub
