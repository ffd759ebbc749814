// The title and version screen, and the heading of every option menu and search prompt.
#include <string>

#include "door/routines.h"
#include "door/sort_option.h"
#include "door/visit.h"

namespace door {

void ShowTitleAndVersion(Visit& v) {
  const doorkit::Identity& identity = v.con.identity();
  CentredLine(v, identity.title, 7);
  const std::string& version = identity.version;
  std::string last_four = version.size() > 4 ? version.substr(version.size() - 4) : version;
  CentredParagraphWithKeys(v, "Version " + last_four, 2);
  v.con.Wait(1);

  // The credits: the first line stands at a fixed column, the rest are centred.
  v.con.Line(Blanks(28) + "Vesk List team presents", 3);
  CentredLine(v, "A directory of every site on the network", 6);
  CentredLine(v, "Written and kept up by the Vesk List team", 5);
  CentredLine(v, "Site data from the network's own site report", 4);
  CentredParagraph(v, "Free for every sysop of the network", 1);

  CentredParagraphWithKeys(v, "Compiled using Door Patch 3.8", 2);
}

void ShowOptionHeading(Visit& v) {
  NewScreen(v);
  const SortOption& option = GetSortOption(v.option);
  CentredParagraphWithKeys(v, "( The Vesk List - By " + std::string(option.display_name) + " )");
  v.con.Text(Blanks(25) + "Total Records in database:", 5);
  EndParagraph(v, " " + std::to_string(v.record_count), 7);
}

}  // namespace door
