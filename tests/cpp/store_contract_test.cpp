// The store contract suite run on each store.
#include "store_contract.h"

#include "graph/storage/property_graph.h"

namespace zub::contract {

INSTANTIATE_TYPED_TEST_SUITE_P(PropertyGraph, StoreContractTest, testing::Types<PropertyGraph>);

}  // namespace zub::contract
