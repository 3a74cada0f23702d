// Engine errors: the three error types every fallible operation can end in.
//
// Inside the engine an error travels as a C++ exception (`Error` or `ParseError`); the query entry
// turns it into a `QueryError`, and the Python layer turns that into a Python exception. Each error
// carries its variant and payload and has exactly one display text, built once at construction.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace zub {

// What the parser knows about a failed parse: where it failed and which rules it expected there.
// The parser renders the six-line message itself when it builds the record.
struct SyntaxErrorRecord {
  std::vector<uint16_t> expected;    // rule numbers, in the parser's order
  std::vector<uint16_t> unexpected;  // rule numbers
  size_t position = 0;               // byte offset into the query text
  size_t line = 0;                   // 1-based
  size_t column = 0;                 // 1-based, counted in characters
  std::string line_text;
  std::string rendered;  // the parser's own rendering of the record
};

class ParseError : public std::exception {
 public:
  enum class Kind : uint8_t { Syntax, UnexpectedRule, MissingRequiredElement, IntegerOverflow };

  static ParseError Syntax(SyntaxErrorRecord record);
  static ParseError UnexpectedRule(std::string expected, std::string found);
  static ParseError MissingRequiredElement(std::string element);
  static ParseError IntegerOverflow(std::string literal);
  // Of kind IntegerOverflow: a relationship range bound above `limit`, as written.
  static ParseError RangeBoundAboveLimit(std::string literal, uint64_t limit);

  Kind kind() const { return kind_; }
  // The syntax record; null unless kind() == Syntax.
  const SyntaxErrorRecord* syntax() const { return syntax_.get(); }
  // Payload texts in the order of the variant's fields.
  const std::vector<std::string>& fields() const { return fields_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  ParseError(Kind kind, std::vector<std::string> fields, std::string message);

  Kind kind_;
  std::vector<std::string> fields_;
  std::shared_ptr<const SyntaxErrorRecord> syntax_;
  std::string message_;
};

class Error : public std::exception {
 public:
  enum class Kind : uint8_t {
    Parse,
    Type,
    OperatorTypeMismatch,
    TypeMismatch,
    Incomparable,
    InvalidArgument,
    UnknownFunction,
    UnknownProcedure,
    VariableNotFound,
    PropertyNotFound,
    LabelNotFound,
    NodeNotFound,
    RelationshipNotFound,
    ConstraintViolation,
    DeleteError,
    DivisionByZero,
    InvalidRegex,
    IndexOutOfBounds,
    AggregationError,
    PathError,
    ProcedureNotFound,
    Internal,
    PropertyAccess,
    NotIndexable,
    ArgumentCount,
    PatternMatching,
    GraphOperation,
    PartitionMismatch,
  };

  static Error Parse(ParseError inner);
  static Error Type(std::string text);
  static Error OperatorTypeMismatch(std::string op, std::string left, std::string right);
  static Error TypeMismatch(std::string expected, std::string got);
  static Error Incomparable(std::string left, std::string right);
  static Error InvalidArgument(std::string text);
  static Error UnknownFunction(std::string name);
  static Error UnknownProcedure(std::string name);
  static Error VariableNotFound(std::string name);
  static Error PropertyNotFound(std::string text);
  static Error LabelNotFound(std::string text);
  static Error NodeNotFound(uint64_t id);
  static Error RelationshipNotFound(uint64_t id);
  static Error ConstraintViolation(std::string text);
  static Error DeleteError(std::string text);
  static Error DivisionByZero();
  static Error InvalidRegex(std::string text);
  static Error IndexOutOfBounds(int64_t index, uint64_t size);
  static Error AggregationError(std::string text);
  static Error PathError(std::string text);
  static Error ProcedureNotFound(std::string name);
  static Error Internal(std::string text);
  static Error PropertyAccess(std::string property, std::string target);
  static Error NotIndexable(std::string target, std::string index);
  static Error ArgumentCount(std::string expected, std::string function, uint64_t got);
  static Error PatternMatching(std::string text);
  static Error GraphOperation(std::string text);
  static Error PartitionMismatch(std::string text);

  Kind kind() const { return kind_; }
  // Payload fields in order, numbers in decimal; empty for DivisionByZero and Parse.
  const std::vector<std::string>& fields() const { return fields_; }
  // The wrapped parse error; null unless kind() == Parse.
  const ParseError* parse_error() const { return parse_.get(); }
  // The id of NodeNotFound / RelationshipNotFound, the index of IndexOutOfBounds, the count of
  // ArgumentCount; 0 otherwise.
  int64_t number() const { return number_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  Error(Kind kind, std::vector<std::string> fields, std::string message, int64_t number = 0);

  Kind kind_;
  std::vector<std::string> fields_;
  std::shared_ptr<const ParseError> parse_;
  int64_t number_ = 0;
  std::string message_;
};

// What a query returns on failure: a parse error or an execution error, shown as the inner text.
class QueryError {
 public:
  explicit QueryError(ParseError e) : inner_(std::move(e)) {}
  explicit QueryError(Error e) : inner_(std::move(e)) {}

  bool is_parse() const { return std::holds_alternative<ParseError>(inner_); }
  const ParseError* parse() const { return std::get_if<ParseError>(&inner_); }
  const Error* execution() const { return std::get_if<Error>(&inner_); }
  const std::string& message() const;

 private:
  std::variant<ParseError, Error> inner_;
};

}  // namespace zub
