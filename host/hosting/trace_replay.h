// Replaying a recorded run: the jsonl rendering of an earlier run of a report
// printed again, event by event, through the report object's own API, so that
// any rendering sees what it saw in the live run, with no database and no
// plug-in code printing.
//
//   set       SetValues(name, value)
//   section   the DataSet's current row becomes the trace's `row` (a dataset
//             of text columns; `{}` is a DataSet past its last row, no `row`
//             no DataSet), then RepPrintSection(section)
//   progress  CSLShowProgress(current, total)
//   page_end  RepEndOfPage(true)
//   caption   SetDelphiObjCaption(object, text)
//   error     raises the recorded message (the run ends raised with it)
//   form      nothing: the form's state is the rebuilt form's
//
// The report's printed values before the first event are those the rebuilt
// form left (layout defaults, DepoisConfigurar, the edits), as in the run.
#pragma once

#include <filesystem>

#include "host/hosting/run_report.h"
#include "host/printworks/layout.h"

namespace hosting {

// Reads the whole trace first and refuses one that is not a jsonl rendering
// of a run of a report with `layout`: a line that is not a JSON object, an
// unknown event, a field missing or of the wrong type, an event after
// `error`, a row whose columns differ from the run's, or a section the layout
// lacks when the layout describes sections. Raises SetUpError naming the
// trace's line. The printer it returns replays the trace; it raises
// SetUpError too if the file no longer reads as it did.
Printer ReplayOf(const std::filesystem::path& trace, const printworks::TnLayout& layout);

}  // namespace hosting
