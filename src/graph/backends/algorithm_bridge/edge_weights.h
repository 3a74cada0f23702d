// Whether a copy of a store reads each relationship's weight. A copy made for an operation that
// never reads weights skips the property lookup per relationship; its edges all weigh 1.0.
#pragma once

namespace zub::bridge {

enum class EdgeWeights { Read, Skip };

}  // namespace zub::bridge
