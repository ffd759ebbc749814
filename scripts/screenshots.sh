#!/usr/bin/env bash
# Makes the pictures of the door in docs/ (main_menu.png, site_browser.png) from the real
# door: builds it, runs it on a pseudo-terminal over the sample database and draws what the
# emulated terminal shows (e2e/door_pictures.cc, scripts/render_screen.py). Rerun it after
# a change of those screens; the tests check that the pictures show the golden screens.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" vesklist vlcreate door_pictures
"$root/build/e2e/door_pictures" "$root/docs"
echo "wrote $root/docs/main_menu.png and $root/docs/site_browser.png"
