// Statements and queries: the root of the syntax tree.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "ast/clause.h"

namespace zub::ast {

struct SingleQuery {
  std::vector<Clause> clauses;
  // The width of the rows of this single query (set by the binder on a top-level part; nested
  // queries run on the rows of the part that holds them).
  Slot frame_width = 0;
};

struct Query {
  std::vector<SingleQuery> parts;  // the UNION parts, in written order
  bool union_all = false;          // whether the last UNION was written UNION ALL
  // The parameters the query reads, indexed by Parameter::slot (set by the binder on a
  // top-level query).
  std::vector<std::string> parameter_names;
};

struct CreateIndex {
  std::string label;
  std::string property;
};

struct DropIndex {
  std::string label;
  std::string property;
};

struct CreateConstraint {
  std::string variable;
  std::string label;
  std::string property;
  bool flag = false;
};

struct DropConstraint {
  std::string variable;
  std::string label;
  std::string property;
  bool flag = false;
};

struct Statement {
  enum class Kind : uint8_t { CreateIndex, DropIndex, CreateConstraint, DropConstraint, Query };
  std::variant<CreateIndex, DropIndex, CreateConstraint, DropConstraint, Query> node;

  Kind kind() const { return static_cast<Kind>(node.index()); }
};

}  // namespace zub::ast
