// The structural text form of syntax-tree nodes.
//
// One text per structure: equal trees give equal texts and different trees different texts, so
// the projection can identify an expression by its text. The layout is fixed (type, field and
// variant names as declared, e.g. `BinaryOp(Variable("a"), Add, Literal(Integer(1)))`), because
// the text also serves as a column name.
#pragma once

#include <string>

#include "ast/query.h"

namespace zub::ast {

std::string text_form(const Expression& e);
std::string text_form(const Literal& l);
std::string text_form(const Pattern& p);
std::string text_form(const PatternPart& p);
std::string text_form(const PatternElement& p);
std::string text_form(const NodePattern& p);
std::string text_form(const RelationshipPattern& p);
std::string text_form(const Projection& p);
std::string text_form(const Clause& c);
std::string text_form(const UpdateClause& c);
std::string text_form(const SingleQuery& q);
std::string text_form(const Query& q);

}  // namespace zub::ast
