// Where the player finds its asset pack at run time, so that a build tree, an installed
// copy and a moved one all play without paths compiled into them.
#pragma once

#include <string>
#include <vector>

namespace salon::player {

// The asset roots, first found wins:
//  1. $SALON_ASSET_PACK (then $SALON_ASSET_SRC when set): the environment wins;
//  2. a build tree: "asset-roots.txt" beside the executable, one root per line (written by
//     the build; the generated pack first, then the hand-written assets);
//  3. an installed copy: <executable's folder>/../share/salon (bin/salon of `cmake --install`,
//     /usr/games/salon of the Debian package);
//  4. the XDG data folders: each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share)
//     + "/salon".
// Empty when none holds a pack; `tried` then lists where it looked.
std::vector<std::string> findAssetRoots(std::vector<std::string>* tried = nullptr);

// The folder of the running executable (links resolved); "" when unknown.
std::string executableDir();

}  // namespace salon::player
