// The store contract suite run on the adjacency-list store.
#include "graph/backends/networkit/networkit_backend.h"
#include "store_contract.h"

namespace zub::contract {

template <>
struct DeleteRefusal<NetworKitBackend> {
  static std::string text(NodeId id) {
    return "Delete error: Cannot delete node " + std::to_string(id) +
           " because it still has relationships. Use DETACH DELETE.";
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(NetworKitBackend, StoreContractTest,
                               testing::Types<NetworKitBackend>);

}  // namespace zub::contract
