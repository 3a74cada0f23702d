// What a copy of a store must hold for the operation it is made for. A copy for an operation that
// never reads weights skips the property lookup per relationship (its edges all weigh 1.0); one
// for an operation that only follows out-lists is laid out without in-lists, half the entries; one
// for an operation that only joins the ends of each relationship copies no lists at all (it reads
// the ends from the store's own lists). One for an operation that gathers along in-lists by
// ascending source, and reads nothing else of the lists, holds only those and the out-degrees
// (InLists::BySource, with OutLists::Skip): they are filled from the store's lists directly.
#pragma once

namespace zub::bridge {

enum class EdgeWeights { Read, Skip };
enum class InLists { Build, Skip, BySource };
enum class OutLists { Build, Skip };

}  // namespace zub::bridge
