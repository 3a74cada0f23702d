// The store contract suite run on the journal over each store: a query writes through the
// journal, so every read and write it makes there must keep the store's own contract.
#include "executor/context/journaled_store.h"
#include "graph/backends/networkit/networkit_backend.h"
#include "graph/backends/stable/stable_store.h"
#include "graph/storage/property_graph.h"
#include "store_contract.h"

namespace zub::contract {

// Owns the store the journal writes through; a base so that it is built before the journal.
template <class Store>
struct OwnedStore {
  Store owned;
};

template <class Store>
class Journaled : private OwnedStore<Store>, public JournaledStore {
 public:
  Journaled() : JournaledStore(this->owned) {}
};

template <class Store>
struct DeleteRefusal<Journaled<Store>> : DeleteRefusal<Store> {};

// The adjacency-list store's own refusal text.
template <>
struct DeleteRefusal<Journaled<NetworKitBackend>> {
  static std::string text(NodeId id) {
    return "Delete error: Cannot delete node " + std::to_string(id) +
           " because it still has relationships. Use DETACH DELETE.";
  }
};

using JournaledStores = testing::Types<Journaled<PropertyGraph>, Journaled<NetworKitBackend>,
                                       Journaled<RustworkxBackend>, Journaled<GraphrsBackend>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Journaled, StoreContractTest, JournaledStores);

}  // namespace zub::contract
