// The owning box shared by stored values and the syntax tree.
#include "base/box.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ast/box.h"

namespace zub {
namespace {

// A node owning a chain of its kind, as syntax-tree nodes own their children.
struct Chain {
  std::string name;
  std::vector<Box<Chain>> next;
};

TEST(Box, CopiesDeepAndMovesOwnership) {
  Box<std::string> a(std::string("text"));
  Box<std::string> copy(a);
  *copy += "!";
  EXPECT_EQ(*a, "text");
  EXPECT_EQ(*copy, "text!");
  Box<std::string> moved(std::move(a));
  EXPECT_EQ(*moved, "text");
  EXPECT_EQ(a.get(), nullptr);  // NOLINT: the moved-from state is the point
  // A moved-from box copies as an empty box and takes a new value by assignment.
  Box<std::string> empty_copy(a);
  EXPECT_EQ(empty_copy.get(), nullptr);
  a = moved;
  EXPECT_EQ(*a, "text");
}

// Assigning a box what its own value owns: the new value must be in place before the old one,
// which owns it, is dropped.
TEST(Box, TakesAValueItsOldValueOwns) {
  for (bool by_move : {false, true}) {
    Box<Chain> root(Chain{"root", {}});
    root->next.emplace_back(Chain{"child", {}});
    root->next[0]->next.emplace_back(Chain{"grandchild", {}});
    if (by_move) {
      root = std::move(root->next[0]);
    } else {
      root = root->next[0];
    }
    EXPECT_EQ(root->name, "child");
    ASSERT_EQ(root->next.size(), 1u);
    EXPECT_EQ(root->next[0]->name, "grandchild");
  }
}

TEST(Box, AdoptAndReleaseHandOverTheSameObject) {
  auto owned = std::make_unique<std::string>("kept");
  std::string* raw = owned.get();
  Box<std::string> b = Box<std::string>::adopt(std::move(owned));
  EXPECT_EQ(b.get(), raw);
  std::unique_ptr<std::string> back = b.release_owned();
  EXPECT_EQ(back.get(), raw);
  EXPECT_EQ(b.get(), nullptr);

  ast::Box<std::string> tree_box = std::string("implicit");  // the tree's conversion
  ast::Box<std::string> tree_copy = tree_box;
  EXPECT_EQ(*tree_copy, "implicit");
  EXPECT_NE(tree_copy.get(), tree_box.get());
  auto adopted = ast::Box<std::string>::adopt(std::make_unique<std::string>("a"));
  EXPECT_EQ(*adopted, "a");
}

}  // namespace
}  // namespace zub
