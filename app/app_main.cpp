// The brenvar program's command line parsed with CLI11 and dispatched; see app/app_main.h.
#include "app/app_main.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>

#include "app/apply_command.h"
#include "app/pictures_command.h"
#include "app/preview_command.h"
#include "app/study_command.h"
#include "simhost/printable_text.h"

namespace app {
namespace {

// Help texts as they print, each line within 105 columns.
constexpr const char* kDescription =
    R"(brenvar: the Brenvar plug-in's commands on MusicXML scores (.musicxml, .xml, .mxl), run in a simulated
host. Brenvar/8ths (--command 8ths) and Brenvar/Quarters (--command quarters): wherever a note ends off
the grid of 8ths or quarters and the next entry of its voice in the same measure is a rest reaching at
least the next grid line, the note is lengthened to that line and the rest shortened from its front by
as much; a rest left with no length is removed.)";

// Shared by apply, preview and pictures: AddJobOptions sets it below each command's own details.
// It explains options registered there, so a change to one of them needs a change here too.
constexpr const char* kFooter =
    R"(Selection (whole measures; by default every measure of every staff):
  --measures A-B  printed measure numbers, as the score prints them. A is the first measure numbered A
                  and B the last numbered B, so a number the score repeats (after a repeat, on a second
                  ending) is taken from its first appearance at the start of the range and to its last
                  at the end. A pickup is chosen by its own number (often 0: --measures 0-4); a lettered
                  number such as 12a by its text. "A" alone is A-A.
  --parts P1,Alto part ids or part names (any case), comma-separated: every staff of each.
  --staves A-B    staves by their order in the score from 1: the parts in score order, the staves of a
                  part from the top. Not together with --parts.
Voices are the score's own <voice> numbers; they are the host's layers of each staff.
--join-rests: rests that follow one another in a voice, with nothing between them, count as one rest,
so that a note followed by a 16th rest and a 64th rest is lengthened as if one rest followed it; what
is left of them is written as the rests they were (a run that no note took time from is untouched). A
rest with a notation or a lyric, or after a direction, ends a run; a triplet rest joins only triplet
rests.
Exit status: 0 done (also when nothing changed), 2 an error: the message names the file (and the line),
nothing is written and the input is never changed.)";

constexpr const char* kStudyFooter =
    R"(As written: each command on every measure of every staff; the notes it lengthens as a share of all
notes, the rests it shortens or removes as a share of all rests, per score and per part.
As captured (--capture):
  simple     every note released early by a gap of MIN to MAX percent of its value (--gap, whole 128ths,
             seeded), the gap written as the fewest standard rests;
  quantized  a seeded performance (onsets within 8 ms, releases --release ms early, now and then held
             into the next note) at the score's tempo (its first <sound tempo>, else 100 a quarter),
             rounded to 16ths and notated as real-time entry does, read back as a score;
  played     the same performance as a MIDI file imported by MuseScore 3 (mscore3), read back.
A note tied into the next is held. Then nothing, each command, and each command with the rests joined
(as --join-rests joins them, "8ths joined"), on the capture and, for the counts as written, on the score;
each written note is found by part, pitch and onset: given back exactly, short, past its value, moved or
lost; notes the command made wrong and written rests filled are counted too; the spread over --seeds
seeds is shown.
Voices the reader carries unchanged are left out. With --out: DIR/study.json and DIR/study.png (the
share given back exactly, drawn by gnuplot; without gnuplot a note says so and no plot is written).
Exit status: 0 done, 2 an error (a score that cannot be read, a bad option, MuseScore missing or failing
for --capture played, an output not written).)";

// An empty file or folder name is refused rather than taken to mean the default (or nothing).
const CLI::Validator kNamed(
    [](const std::string& value) { return value.empty() ? std::string("an empty name") : std::string(); },
    "");

// `details` opens the command's footer, above the rules of the selection.
void AddJobOptions(CLI::App* command, JobRequest& job, const std::string& details) {
  // CLI11 keeps references to the fields of job and fills them during the parse, so the JobRequest
  // must outlive it. An option that is not given leaves its field as JobRequest initialises it.
  command->add_option("SCORE", job.path, "The score: MusicXML partwise, plain or compressed (.mxl)")
      ->required();
  // No check is attached: neither the spelling nor the case of the name is settled by the parse,
  // so the code that runs the job has to do both.
  command
      ->add_option("--command,-c", job.command,
                   "8ths (Brenvar/8ths) or quarters (Brenvar/Quarters), any case")
      ->required();
  command->add_option("--measures,-m", job.selection.measures,
                      "Printed measure numbers A-B or A (see below)");
  // The delimiter splits one argument into several values, so P1,Alto arrives as P1 and Alto; a
  // part whose name holds a comma has to be given by its id.
  CLI::Option* parts =
      command->add_option("--parts,-p", job.selection.parts, "Part ids or names, comma-separated")
          ->delimiter(',');
  CLI::Option* staves =
      command->add_option("--staves,-s", job.selection.staves, "Staves A-B or A in score order, from 1");
  // CLI11 records the exclusion on both options, so giving the two together is a parse error
  // whichever comes first.
  parts->excludes(staves);
  command->add_flag("--join-rests", job.joinRests,
                    "Join rests that follow one another in a voice into one before the command (see below)");
  // CLI11 leaves a group with an empty name out of the help, yet still accepts its options on the
  // command line.
  command->add_flag("--check", job.check, "The simulated host's contract checker on")->group("");
  command->footer(details + "\n\n" + kFooter);
}

// Declares the subcommands, lets the parse fill the options struct of the one named, hands that
// struct to the matching Run function and returns its exit status. Only CLI11's parse errors are
// handled here; other exceptions pass up to RunBrenvar.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The name is given outright because args starts after the program name, so CLI11 cannot learn
  // it from there.
  CLI::App brenvar(kDescription, "brenvar");
  // Exactly one subcommand must be named; the last return of this function relies on it.
  brenvar.require_subcommand(1);
  // Shapes what brenvar.exit prints for an error; help does not pass through it. The message can
  // quote arguments as typed, so it goes through PrintableText before it reaches the terminal.
  brenvar.failure_message([](const CLI::App*, const CLI::Error& e) {
    return "brenvar: " + simhost::PrintableText(e.what(), true) +
           "\nRun brenvar --help, or brenvar SUBCOMMAND --help, for more.\n";
  });
  brenvar.footer(
      "Run brenvar SUBCOMMAND --help for its options and how measures, parts and staves are chosen.\n"
      "Exit status: 0 done, 2 an error (the input is never changed).");

  // Each subcommand has its own options struct in this frame. The parse writes into it through
  // references, so these locals must stay alive until the parse has returned.
  ApplyOptions apply;
  CLI::App* applyCommand = brenvar.add_subcommand("apply", "Run a command on a score and write the result");
  AddJobOptions(
      applyCommand, apply.job,
      "Writes the score's own bytes with only the changed notes and rests rewritten, in the form it\n"
      "was read (.mxl stays .mxl), and prints one summary line; on standard error a \"note:\" line\n"
      "for each voice of a measure carried unchanged and each thing the writer did beyond\n"
      "re-notation.");
  // RunApply reads an empty output as a request for the default path beside the score. With kNamed
  // refusing an empty -o, only leaving the option out leads there.
  CLI::Option* output = applyCommand
                            ->add_option("--output,-o", apply.output,
                                         "The file to write (default: beside the score, "
                                         "NAME.brenvar.musicxml or NAME.brenvar.mxl); never the "
                                         "score itself without --in-place")
                            ->check(kNamed);
  // On the command line the two cannot meet. A caller that fills ApplyOptions itself could set
  // both, and RunApply then lets inPlace win.
  applyCommand->add_flag("--in-place", apply.inPlace, "Write over the score itself")->excludes(output);
  applyCommand->add_flag(
      "--json", apply.json,
      "Print the report as JSON: that of preview --json, with \"output\" (the file written) "
      "and \"notes\" (the writer's)");

  PreviewOptions preview;
  CLI::App* previewCommand =
      brenvar.add_subcommand("preview", "Show what a command would change, and write nothing");
  // This footer spells out the JSON by hand. The keys come from ChangesJson and NotesJson, so a
  // key renamed there has to be renamed here and in app/change_json.h.
  AddJobOptions(
      previewCommand, preview.job,
      "Prints, for each part, staff and voice, the selected measures as rows of entries, before above\n"
      "after, in the score's names and printed measure numbers, and the counts.\n"
      "Tokens: w h q e s t whole to 32nd, \".\" dotted, \"3\" a triplet value, r a rest, \":3\" a\n"
      "chord of 3 notes, other numbers units (1024 to a quarter); after: \"*\" changed, \"--\" gone.\n"
      "\n"
      R"(JSON: {"score": file, "command": "8ths"|"quarters", "joinRests": true|false,
  "selection": {"from": printed number, "to": printed number, "parts": [part ids]},
  "counts": {"notesLengthened", "restsShortened", "restsRemoved", "otherChanges"},
  "changes": [{"part": id, "partName", "staff": within the part from 1, "measure": printed
               number, "measureIndex": from 1, "voice", "before": [tokens], "after": [tokens]}]
             for each voice of a measure that changes; after[i] is what became of before[i],
  "carried": [{"part": id, "staff", "measure", "measureIndex", "voice", "line", "reason",
               "note": the note: line's text}] each voice of a measure left as written, the
             fields that its place has})");
  previewCommand->add_flag("--json", preview.json, "Print the report as JSON (its form below)");

  PicturesOptions pictures;
  CLI::App* picturesCommand =
      brenvar.add_subcommand("pictures", "Engrave the selection before and after a command as two pictures");
  AddJobOptions(
      picturesCommand, pictures.job,
      "Writes DIR/before.png and DIR/after.png, one cropped picture each, of the selected measures of\n"
      "every staff of the parts that hold a selected staff, engraved by LilyPond (musicxml2ly and\n"
      "lilypond must be installed). Red in before: each note or rest the command changes or removes;\n"
      "in after: each note or rest it changed (every piece of a tied note). Bar numbers are not\n"
      "shown. The score is not written; temporary files are kept in DIR/.brenvar-* and removed.");
  // There is no default folder: required() refuses a missing --out, and kNamed one that is given
  // but empty.
  picturesCommand->add_option("--out,-d", pictures.outDir, "The folder for the pictures, made when missing")
      ->required()
      ->check(kNamed);

  // Does not go through AddJobOptions: study takes several scores and neither a command nor a
  // selection, so it declares its own positional and footer.
  StudyOptions study;
  CLI::App* studyCommand = brenvar.add_subcommand(
      "study", "Measure what each command does to scores as written and as a seeded capture plays them");
  studyCommand
      ->add_option("SCORES", study.inputs,
                   "Score files, or folders whose .musicxml, .xml and .mxl files are all taken")
      ->required();
  // The defaults named in this and the following help texts are only words. An option not given
  // leaves its field as StudyOptions initialises it, so the two must be changed together.
  studyCommand->add_option(
      "--seed", study.seed,
      "The capture's seed, a whole number from 0 to 18446744073709551615 (default 1): the same seed, "
      "the same figures");
  studyCommand->add_option("--seeds", study.seeds,
                           "How many seeds, from --seed on, give the spread of the figures (default 5)");
  // No check is attached to this option, nor to --release and --gap, so judging their content is
  // left to RunStudy.
  studyCommand->add_option("--capture", study.capture,
                           "simple (default), quantized or played: how the score is captured");
  studyCommand->add_option(
      "--release", study.release,
      "Quantized and played: release gaps MIN-MAX in whole milliseconds (default 20-120)");
  studyCommand->add_option("--gap", study.gap,
                           "Release gaps MIN-MAX in whole percents of each note (default 10-45)");
  studyCommand
      ->add_option("--out,-d", study.outDir, "A folder for study.json and study.png, made when missing")
      ->check(kNamed);
  studyCommand->footer(kStudyFooter);

  // This overload of parse takes the arguments last first and consumes them from the back. For
  // example, apply s.xml -c 8ths is handed over as 8ths, -c, s.xml, apply.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    // Throws a ParseError for bad arguments and also for --help, which CLI11 signals in the same
    // way, so the handler below meets both.
    brenvar.parse(reversed);
  } catch (const CLI::ParseError& e) {
    // Prints the help on out or the failure message on err, and returns 0 for help. CLI11 has its
    // own non-zero codes for the kinds of error; they are folded into kExitError so that the
    // caller sees only the statuses of app/app_main.h.
    const int status = brenvar.exit(e, out, err);
    return status == 0 ? kExitOk : kExitError;
  }
  if (applyCommand->parsed()) return RunApply(apply, out, err);
  if (previewCommand->parsed()) return RunPreview(preview, out, err);
  if (picturesCommand->parsed()) return RunPictures(pictures, out, err);
  // The other three are ruled out and one subcommand is required, so study was named.
  return RunStudy(study, out, err);
}

}  // namespace

// The outer guard: whatever Run lets through, such as a failed allocation or an at() out of range
// in a report, ends as one line on err and kExitError.
int RunBrenvar(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    return Run(args, out, err);
  } catch (const std::exception& e) {
    err << "brenvar: internal error: " << simhost::PrintableText(e.what(), true) << "\n";
  } catch (...) {
    err << "brenvar: internal error\n";
  }
  // Reached only from the two handlers, since the try block returns.
  return kExitError;
}

}  // namespace app
