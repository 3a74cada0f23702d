/*
 * Builds each error's single display text once, in its factory, next to the payload fields it is
 * made from. Parse and syntax errors keep their whole inner object behind a shared_ptr, so copying
 * an error copies a pointer, not the record. The one-text factories come from a macro.
 * QueryError::message picks the text of whichever alternative it holds.
 */
#include "result/error.h"

#include <fmt/format.h>

#include <utility>

namespace zub {

// ---------------------------------------------------------------------------------------------
// ParseError

ParseError::ParseError(Kind kind, std::vector<std::string> fields, std::string message)
    : kind_(kind), fields_(std::move(fields)), message_(std::move(message)) {}

ParseError ParseError::Syntax(SyntaxErrorRecord record) {
  // The message is built from record.rendered before the record is moved into the shared pointer.
  // The fields stay empty for this kind.
  ParseError e(Kind::Syntax, {}, "Parse error: " + record.rendered);
  e.syntax_ = std::make_shared<const SyntaxErrorRecord>(std::move(record));
  return e;
}

ParseError ParseError::UnexpectedRule(std::string expected, std::string found) {
  // The text is formatted before expected and found are moved into the fields; reversing the order
  // would format moved-from strings.
  std::string msg = fmt::format("Unexpected rule: expected {}, found {}", expected, found);
  return ParseError(Kind::UnexpectedRule, {std::move(expected), std::move(found)}, std::move(msg));
}

ParseError ParseError::MissingRequiredElement(std::string element) {
  // The same order rule applies: concatenate first, then move element into the fields.
  std::string msg = "Missing required element: " + element;
  return ParseError(Kind::MissingRequiredElement, {std::move(element)}, std::move(msg));
}

ParseError ParseError::IntegerOverflow(std::string literal) {
  std::string msg = "Integer overflow: " + literal;
  return ParseError(Kind::IntegerOverflow, {std::move(literal)}, std::move(msg));
}

// This reuses Kind::IntegerOverflow, so callers that switch on kind() cannot tell it from a
// literal overflow. The limit appears only in the message; the fields hold just the literal.
ParseError ParseError::RangeBoundAboveLimit(std::string literal, uint64_t limit) {
  std::string msg = fmt::format("Range bound {} is above the limit {}", literal, limit);
  return ParseError(Kind::IntegerOverflow, {std::move(literal)}, std::move(msg));
}

// ---------------------------------------------------------------------------------------------
// Error

Error::Error(Kind kind, std::vector<std::string> fields, std::string message, int64_t number)
    : kind_(kind), fields_(std::move(fields)), number_(number), message_(std::move(message)) {}

// The inner error's own text follows the "Parse error: " prefix. The fields stay empty, and the
// inner error stays reachable through parse_error().
Error Error::Parse(ParseError inner) {
  Error e(Kind::Parse, {}, "Parse error: " + inner.message());
  e.parse_ = std::make_shared<const ParseError>(std::move(inner));
  return e;
}

// The one-text variants all read "<prefix><text>".
#define ZUB_TEXT_ERROR(Name, Prefix)                             \
  Error Error::Name(std::string text) {                          \
    std::string msg = Prefix + text;                             \
    return Error(Kind::Name, {std::move(text)}, std::move(msg)); \
  }

// Each use needs an Error::Kind enumerator with the same name. For example, Type("x") yields the
// message "Type error: x" and the fields {"x"}.
ZUB_TEXT_ERROR(Type, "Type error: ")
ZUB_TEXT_ERROR(InvalidArgument, "Invalid argument: ")
ZUB_TEXT_ERROR(UnknownFunction, "Unknown function: ")
ZUB_TEXT_ERROR(UnknownProcedure, "Unknown procedure: ")
ZUB_TEXT_ERROR(VariableNotFound, "Variable not found: ")
ZUB_TEXT_ERROR(PropertyNotFound, "Property not found: ")
ZUB_TEXT_ERROR(LabelNotFound, "Label not found: ")
ZUB_TEXT_ERROR(ConstraintViolation, "Constraint violation: ")
ZUB_TEXT_ERROR(DeleteError, "Delete error: ")
ZUB_TEXT_ERROR(InvalidRegex, "Invalid regex pattern: ")
ZUB_TEXT_ERROR(AggregationError, "Aggregation error: ")
ZUB_TEXT_ERROR(PathError, "Path error: ")
ZUB_TEXT_ERROR(ProcedureNotFound, "Procedure not found: ")
ZUB_TEXT_ERROR(Internal, "Internal error: ")
ZUB_TEXT_ERROR(PatternMatching, "Pattern matching failed: ")
ZUB_TEXT_ERROR(GraphOperation, "Graph operation failed: ")
ZUB_TEXT_ERROR(PartitionMismatch, "Partition mismatch: ")

#undef ZUB_TEXT_ERROR

Error Error::OperatorTypeMismatch(std::string op, std::string left, std::string right) {
  // For example, op "+", left "String" and right "Boolean" give "Cannot apply operator + to String
  // and Boolean", with the three inputs as the fields in that order.
  std::string msg = fmt::format("Cannot apply operator {} to {} and {}", op, left, right);
  return Error(Kind::OperatorTypeMismatch, {std::move(op), std::move(left), std::move(right)},
               std::move(msg));
}

Error Error::TypeMismatch(std::string expected, std::string got) {
  std::string msg = fmt::format("Expected {}, got {}", expected, got);
  return Error(Kind::TypeMismatch, {std::move(expected), std::move(got)}, std::move(msg));
}

Error Error::Incomparable(std::string left, std::string right) {
  std::string msg = fmt::format("Cannot compare {} and {}", left, right);
  return Error(Kind::Incomparable, {std::move(left), std::move(right)}, std::move(msg));
}

// The id is kept both as decimal text in the fields and as number(). For example, id 7 reads "Node
// not found: 7".
Error Error::NodeNotFound(uint64_t id) {
  return Error(Kind::NodeNotFound, {std::to_string(id)}, fmt::format("Node not found: {}", id),
               static_cast<int64_t>(id));
}

Error Error::RelationshipNotFound(uint64_t id) {
  return Error(Kind::RelationshipNotFound, {std::to_string(id)},
               fmt::format("Relationship not found: {}", id), static_cast<int64_t>(id));
}

// Has no fields, and number() stays 0.
Error Error::DivisionByZero() {
  return Error(Kind::DivisionByZero, {}, "Division by zero");
}

// The index is signed, so a negative one shows as it is, e.g. "Index out of bounds: -1 for size
// 3". number() holds the index.
Error Error::IndexOutOfBounds(int64_t index, uint64_t size) {
  return Error(Kind::IndexOutOfBounds, {std::to_string(index), std::to_string(size)},
               fmt::format("Index out of bounds: {} for size {}", index, size), index);
}

Error Error::PropertyAccess(std::string property, std::string target) {
  std::string msg = fmt::format("Cannot access property '{}' on {}", property, target);
  return Error(Kind::PropertyAccess, {std::move(property), std::move(target)}, std::move(msg));
}

Error Error::NotIndexable(std::string target, std::string index) {
  std::string msg = fmt::format("Cannot index {} with {}", target, index);
  return Error(Kind::NotIndexable, {std::move(target), std::move(index)}, std::move(msg));
}

Error Error::ArgumentCount(std::string expected, std::string function, uint64_t got) {
  std::string msg =
      fmt::format("Expected {} arguments for function '{}', got {}", expected, function, got);
  // got appears three times: in the message, as a decimal field and as number().
  return Error(Kind::ArgumentCount, {std::move(expected), std::move(function), std::to_string(got)},
               std::move(msg), static_cast<int64_t>(got));
}

// ---------------------------------------------------------------------------------------------
// QueryError

const std::string& QueryError::message() const {
  // Returns a reference into inner_, valid only while this QueryError lives.
  return std::visit([](const auto& e) -> const std::string& { return e.message(); }, inner_);
}

}  // namespace zub
