/*
 * Drives the sidecar client end to end against a fake program: starting a child through a
 * SidecarSlot, the session.hello handshake, request writing, answer parsing, progress events,
 * cancellation, stopping, and the status and job-cancel command bodies. Bench builds
 * SidecarOptions whose hooks point at the fake program and copy every log line and emitted event
 * into shared Sinks, which the tests then inspect. Most tests start one child, send requests whose
 * method names ("hello", "raw", "env", "wait", "answer", "exit" and so on) pick a behaviour in the
 * fake, and check the outcome, the logs, the events and the pids the fake recorded. Request ids
 * count up per child from 1, and session.hello always takes id 1, so a test's first own request is
 * id 2.
 */
#include "commands/sidecar.h"
#include "fake_sidecar.h"
#include "core/hex.h"
#include "sidecar/client.h"
#include "sidecar/io.h"

#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace tw {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::eventually;
using testing::FakeProgram;
using testing::process_gone;
using testing::Sink;

using LogLine = std::pair<std::string, std::string>;
using Event = std::pair<std::string, nlohmann::ordered_json>;

using Settings = std::map<std::string, std::string>;

// A slot wired to a fake program, with its log lines and events collected.
struct Bench {
  // Members initialise in declaration order (logs, events, program, slot), so make_options runs
  // after program, logs and events exist; moving slot above them would let it read members that
  // are not yet constructed.
  explicit Bench(const Settings& settings = {}, std::function<void(SidecarOptions&)> tune = {})
      : program(settings), slot(make_options(tune)) {}

  // The defaults send everything into this Bench; tune runs last, so a test can replace any hook
  // or limit, as the missing-program test does with current_exe.
  SidecarOptions make_options(const std::function<void(SidecarOptions&)>& tune) {
    SidecarOptions options;
    // The client finds the sidecar tool from this path: removing program.sidecar() makes the spawn
    // fail with the OS error text.
    options.current_exe = [path = program.program()] {
      return std::expected<std::filesystem::path, std::string>(path);
    };
    // Each hook captures its own copy of the shared_ptr, so a hook called from a reader thread
    // still has a live Sink to write into.
    options.log = [logs = logs](std::string_view level, std::string_view message) {
      logs->add({std::string(level), std::string(message)});
    };
    options.emit = [events = events](std::string_view event, const nlohmann::ordered_json& payload) {
      events->add({std::string(event), payload});
    };
    if (tune) tune(options);
    return options;
  }

  // Uses EXPECT rather than ASSERT because gtest's ASSERT cannot return a value from a non-void
  // function; callers check the returned pointer with ASSERT_TRUE instead.
  std::shared_ptr<Sidecar> start() {
    auto sidecar = ensure_sidecar(slot);
    EXPECT_TRUE(sidecar.has_value()) << (sidecar ? "" : sidecar.error().message);
    return sidecar ? *sidecar : nullptr;
  }

  // Needs an exact match of both the level and the whole message text, including any appended
  // stderr lines, over a snapshot of the collected lines.
  bool logged(const std::string& level, const std::string& message) const {
    for (const auto& [l, m] : logs->items()) {
      if (l == level && m == message) return true;
    }
    return false;
  }

  std::shared_ptr<Sink<LogLine>> logs = std::make_shared<Sink<LogLine>>();
  std::shared_ptr<Sink<Event>> events = std::make_shared<Sink<Event>>();
  FakeProgram program;
  SidecarSlot slot;
};

// Folds both outcomes into one string for failure output and equality checks; the "(success) "
// prefix keeps a successful answer from ever equalling an error message.
std::string message_of(const std::expected<json, CommandError>& outcome) {
  return outcome ? std::string("(success) ") + outcome->dump() : outcome.error().message;
}

// The catalogue fields compare in the order method, title, description, kind, network,
// destructive, json, the same order the status body dumps them in at the end of this file.
TEST(SidecarStart, GreetsWithSecretAndReadsCatalogue) {
  Bench bench;
  auto sidecar = bench.start();
  ASSERT_TRUE(sidecar);
  EXPECT_TRUE(sidecar->running());
  EXPECT_EQ(sidecar->version(), "9.8.7");
  EXPECT_EQ(sidecar->protocol(), "tidewarden-desktop/1");
  ASSERT_EQ(sidecar->methods().size(), 2u);
  EXPECT_EQ(sidecar->methods()[0], (MethodInfo{"app.status", "Status", "d", "read", false, false, true}));
  EXPECT_EQ(sidecar->methods()[1], (MethodInfo{"listing.set", "", "", "write", true, true, false}));
  EXPECT_TRUE(bench.logged("info", "sidecar started: tidewarden 9.8.7 (tidewarden-desktop/1)"));

  // The fake's "hello" request answers with the first line it received; that line is the client's
  // session.hello, so it has id 1 and carries the session secret as lowercase hex.
  auto hello = sidecar_request(*sidecar, "hello", json::object());
  ASSERT_TRUE(hello) << message_of(hello);
  EXPECT_EQ((*hello)["line"],
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"session.hello\",\"params\":{\"client\":{\"name\":"
            "\"tidewarden-desktop\",\"version\":\"0.8.77\"},\"secret\":\"" +
                to_lower_hex(sidecar->secret()) + "\"}}\n");
}

// Members come out sorted by their bytes at every depth: "B" (0x42) before "a" (0x61) before "b",
// and the nested {"z","a"} becomes {"a","z"}. Array order and the non-ASCII "é" stay as they were,
// and the request has id 2 because hello used 1.
TEST(SidecarStart, WritesRequestsCompactWithMembersInByteOrder) {
  Bench bench;
  auto sidecar = bench.start();
  ASSERT_TRUE(sidecar);
  json params = json::parse(R"({"b":[true,null,"é"],"B":{"z":1,"a":-2},"a":"x/y"})");
  auto raw = sidecar_request(*sidecar, "raw", params);
  ASSERT_TRUE(raw) << message_of(raw);
  EXPECT_EQ((*raw)["line"],
            "{\"id\":2,\"jsonrpc\":\"2.0\",\"method\":\"raw\",\"params\":"
            "{\"B\":{\"a\":-2,\"z\":1},\"a\":\"x/y\",\"b\":[true,null,\"é\"]}}\n");
}

// Four threads hit an empty slot at once; the slot must let exactly one of them spawn and hand
// every caller the same shared_ptr, so the fake records a single pid.
TEST(SidecarStart, ConcurrentFirstUsesShareOneChild) {
  Bench bench;
  std::vector<std::future<std::expected<std::shared_ptr<Sidecar>, CommandError>>> starts;
  for (int i = 0; i < 4; ++i)
    starts.push_back(std::async(std::launch::async, [&] { return ensure_sidecar(bench.slot); }));
  std::vector<std::shared_ptr<Sidecar>> handles;
  for (auto& s : starts) {
    auto h = s.get();
    ASSERT_TRUE(h);
    handles.push_back(*h);
  }
  for (const auto& h : handles) EXPECT_EQ(h, handles.front());
  EXPECT_EQ(bench.program.started().size(), 1u);
}

// The child's environment reports the tool folders: with an existing data folder they point into
// tools/bin and at tools/chrome/chrome; with a missing folder or no folder they are absent and
// read as null. A pgid equal to the pid shows that the child leads its own process group.
TEST(SidecarStart, ToolFoldersOfTheDataFolderAndOwnProcessGroup) {
  testing::TempDir data;
  std::filesystem::create_directories(data.path() / "tools" / "bin");
  std::filesystem::create_directories(data.path() / "tools" / "chrome");
  testing::write_file(data.path() / "tools" / "chrome" / "chrome", "");

  struct Case {
    std::optional<std::filesystem::path> data_dir;
    json tool_path, chrome;
  } cases[] = {
      {data.path(), (data.path() / "tools" / "bin").string(),
       (data.path() / "tools" / "chrome" / "chrome").string()},
      {data.path() / "missing", nullptr, nullptr},
      {std::nullopt, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    Bench bench({}, [&](SidecarOptions& o) { o.data_dir = c.data_dir; });
    auto sidecar = bench.start();
    ASSERT_TRUE(sidecar);
    auto env = sidecar_request(*sidecar, "env", json::object());
    ASSERT_TRUE(env) << message_of(env);
    EXPECT_EQ((*env)["TIDEWARDEN_TOOL_PATH"], c.tool_path);
    EXPECT_EQ((*env)["TIDEWARDEN_CHROME"], c.chrome);
    EXPECT_EQ((*env)["pgid"], (*env)["pid"]);
  }
}

// Only the exact text "tidewarden-desktop/1" is accepted: another version, other letter case, a
// trailing space and an empty string all fail. Each failure leaves the slot empty, logs at error
// and ends the spawned child; eventually() polls because the exit is observed asynchronously.
TEST(SidecarStart, RefusedProtocolsFailTheStartAndEndTheChild) {
  for (std::string protocol : {"tidewarden-desktop/2", "Tidewarden-desktop/1", "tidewarden-desktop/1 ", ""}) {
    Bench bench(Settings{{"FAKE_PROTOCOL", protocol}});
    auto started = ensure_sidecar(bench.slot);
    ASSERT_FALSE(started);
    std::string expected = "unsupported sidecar protocol '" + protocol + "'";
    EXPECT_EQ(started.error().message, expected);
    EXPECT_EQ(started.error().code, -1);
    EXPECT_TRUE(bench.logged("error", "sidecar did not start: " + expected));
    EXPECT_FALSE(bench.slot.lock().handle());
    auto pids = bench.program.started();
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_TRUE(eventually([&] { return process_gone(pids[0]); }));
  }
}

// In "silent" mode the fake never answers hello, so the 200ms handshake limit expires and the
// child's whole process group is signalled.
TEST(SidecarStart, HandshakeTimeLimitEndsTheChildsWholeGroup) {
  // The records folder is only known once the Bench has built its program, but tune runs inside
  // the Bench constructor; the shared path is filled in afterwards and read only when after_spawn
  // runs during ensure_sidecar.
  const auto grandchild_file = std::make_shared<std::filesystem::path>();
  Bench bench(Settings{{"FAKE_MODE", "silent"}, {"FAKE_GRANDCHILD", "1"}}, [&](SidecarOptions& o) {
    o.handshake_limit = 200ms;
    // The limit counts from the moment the fake (a python script) has started its grandchild.
    o.after_spawn = [grandchild_file](int) {
      ASSERT_TRUE(eventually([&] { return std::filesystem::exists(*grandchild_file); }, 120s));
    };
  });
  *grandchild_file = bench.program.records() / "grandchild";
  auto started = ensure_sidecar(bench.slot);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "the tidewarden sidecar did not answer session.hello");
  EXPECT_TRUE(
      bench.logged("error", "sidecar did not start: the tidewarden sidecar did not answer session.hello"));
  auto pids = bench.program.started();
  ASSERT_EQ(pids.size(), 1u);
  EXPECT_TRUE(process_gone(pids[0]));  // stopping waits for the child
  pid_t grandchild = std::stoi(testing::read_file(bench.program.records() / "grandchild"));
  // The grandchild is no direct child of the client, so it can only end through the signal sent to
  // the group; eventually() allows for that delay.
  EXPECT_TRUE(eventually([&] { return process_gone(grandchild); }));
}

// A JSON-RPC error answer to session.hello becomes the start error unchanged: its code, message
// and data all pass through.
TEST(SidecarStart, HandshakeFailureAnswerIsTheResult) {
  Bench bench(Settings{{"FAKE_MODE", "hello-error"}});
  auto started = ensure_sidecar(bench.slot);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().code, 7);
  EXPECT_EQ(started.error().message, "nope");
  EXPECT_EQ(started.error().data, json({{"why", "test"}}));
  EXPECT_TRUE(bench.logged("error", "sidecar did not start: nope"));
  auto pids = bench.program.started();
  ASSERT_EQ(pids.size(), 1u);
  EXPECT_TRUE(process_gone(pids[0]));
}

// Two failures before any handshake. A removed tool gives the OS error text, and the logged line
// is that same text. A failing current_exe gives a "sidecar missing: boom (" message and no
// process is ever spawned.
TEST(SidecarStart, MissingToolOrUnknownProgramLocation) {
  {
    Bench bench;
    std::filesystem::remove(bench.program.sidecar());
    auto started = ensure_sidecar(bench.slot);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, "sidecar did not start: No such file or directory");
    EXPECT_TRUE(bench.logged("error", "sidecar did not start: No such file or directory"));
  }
  {
    Bench bench({}, [](SidecarOptions& o) {
      o.current_exe = [] {
        return std::expected<std::filesystem::path, std::string>(std::unexpected("boom"));
      };
    });
    auto started = ensure_sidecar(bench.slot);
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().message.starts_with("sidecar missing: boom ("));
    EXPECT_TRUE(bench.logged("error", "sidecar did not start: " + started.error().message));
    EXPECT_TRUE(bench.program.started().empty());
  }
}

// The fake's "answer" method replies with the given object plus the request's id, which tests how
// the client reads answer shapes. Any "error" member wins over "result", even {}. A non-object
// error, a non-integer code, or a code of 2^63 that does not fit int64 falls back to -32603. A
// non-text message becomes "error". A missing result is a null success, and "jsonrpc" is not
// checked.
TEST(SidecarRequests, AnswerShapes) {
  Bench bench;
  auto sidecar = bench.start();
  ASSERT_TRUE(sidecar);
  struct Case {
    const char* reply;  // the answer object without its id
    std::int64_t code;
    const char* message;
    // A null message marks a case that must succeed with result; otherwise code, message and data
    // describe the expected error.
    json data;
    json result;
  } cases[] = {
      {R"({"error":null})", -32603, "error", nullptr, nullptr},
      {R"({"error":"text"})", -32603, "error", nullptr, nullptr},
      {R"({"error":{"code":5,"message":"m","data":[1]}})", 5, "m", json::array({1}), nullptr},
      {R"({"error":{"code":-32000,"message":7}})", -32000, "error", nullptr, nullptr},
      {R"({"error":{"code":1.5,"message":"m"}})", -32603, "m", nullptr, nullptr},
      {R"({"error":{"code":9223372036854775808}})", -32603, "error", nullptr, nullptr},
      {R"({"error":{},"result":1})", -32603, "error", nullptr, nullptr},
      {R"({"result":{"a":1}})", 0, nullptr, nullptr, json{{"a", 1}}},
      {R"({"jsonrpc":"1.0","result":2})", 0, nullptr, nullptr, 2},
      {R"({})", 0, nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    auto outcome = sidecar_request(*sidecar, "answer", json::parse(c.reply));
    if (c.message) {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error().code, c.code);
      EXPECT_EQ(outcome.error().message, c.message);
      EXPECT_EQ(outcome.error().data, c.data);
    } else {
      ASSERT_TRUE(outcome) << outcome.error().message;
      EXPECT_EQ(*outcome, c.result);
    }
  }
}

// The fake writes junk and answers for other ids before its real answer "first"; the client must
// skip all of it, stay usable for the next request, and turn none of it into events.
TEST(SidecarRequests, MalformedAndUnmatchedOutputIsIgnored) {
  Bench bench;
  auto sidecar = bench.start();
  ASSERT_TRUE(sidecar);
  auto junk = sidecar_request(*sidecar, "junk", json::object());
  ASSERT_TRUE(junk) << message_of(junk);
  EXPECT_EQ(*junk, "first");
  auto echo = sidecar_request(*sidecar, "echo", json{{"still", "here"}});
  ASSERT_TRUE(echo) << message_of(echo);
  EXPECT_EQ(*echo, json({{"still", "here"}}));
  EXPECT_TRUE(bench.events->items().empty());
}

// A 12 MiB answer and a 6 MiB request must both arrive whole, so neither direction may cut lines
// at these sizes.
TEST(SidecarRequests, HugeLinesInBothDirections) {
  Bench bench;
  auto sidecar = bench.start();
  ASSERT_TRUE(sidecar);
  auto huge = sidecar_request(*sidecar, "huge", json{{"n", 12 * 1024 * 1024}});
  ASSERT_TRUE(huge) << message_of(huge);
  EXPECT_EQ(huge->get_ref<const std::string&>().size(), 12u * 1024 * 1024);
  std::string big(6 * 1024 * 1024, 'y');
  auto echo = sidecar_request(*sidecar, "echo", json{{"big", big}});
  ASSERT_TRUE(echo) << message_of(echo);
  EXPECT_EQ((*echo)["big"], big);
}

// Progress notifications become "sidecar-progress" events that keep the child's params, members in
// the child's order. "job" is added only when requestId names a pending request that has one: id 2
// is this request (hello took 1), while 999999, a missing requestId and null params get no job.
TEST(SidecarRequests, ProgressBecomesEventsWithTheJob) {
  Bench bench;
  auto sidecar = bench.start();
  ASSERT_TRUE(sidecar);
  auto done = sidecar_request(*sidecar, "progress", json::object(), "job-1");
  ASSERT_TRUE(done) << message_of(done);
  auto events = bench.events->items();
  ASSERT_EQ(events.size(), 4u);
  for (const auto& [name, payload] : events) EXPECT_EQ(name, "sidecar-progress");
  // `params` as the sidecar wrote it, members in its order, then the job: compared as text.
  EXPECT_EQ(events[0].second.dump(), R"({"params":{"requestId":2,"n":1,"total":2},"job":"job-1"})");
  EXPECT_EQ(events[1].second.dump(), R"({"params":{"line":"no request"}})");
  EXPECT_EQ(events[2].second.dump(), R"({"params":{"requestId":999999,"n":2}})");
  EXPECT_EQ(events[3].second.dump(), R"({"params":null})");
}

// Starts a "wait" request in the background and returns once the sidecar holds it.
std::future<std::expected<json, CommandError>> start_waiting(Bench& bench, Sidecar& sidecar,
                                                             std::optional<std::string> job) {
  // The count taken before the request lets the loop below wait for the new event the fake emits
  // on receiving "wait"; without that wait a cancel could run before the job is registered and
  // find nothing. The task keeps a reference to sidecar, so the caller must keep it alive until
  // the future is read.
  std::size_t before = bench.events->items().size();
  auto waiting = std::async(std::launch::async, [&sidecar, job] {
    return job ? sidecar_request(sidecar, "wait", json::object(), *job)
               : sidecar_request(sidecar, "wait", json::object());
  });
  EXPECT_TRUE(eventually([&] { return bench.events->items().size() > before; }));
  return waiting;
}

// cancel_sidecar_job returns how many pending requests it asked the child to cancel: 0 before the
// job exists, 0 for another job, 1 for job-1, then 0 again once the request has ended. The child's
// "cancels" answer lists the cancelled ids: [2], the wait request.
TEST(SidecarRequests, CancellingAJobAsksTheSidecarAndItsAnswerEndsTheRequest) {
  Bench bench;
  auto sidecar = bench.start();
  ASSERT_TRUE(sidecar);
  EXPECT_EQ(cancel_sidecar_job(*sidecar, "job-1"), 0u);
  auto waiting = start_waiting(bench, *sidecar, "job-1");
  EXPECT_EQ(cancel_sidecar_job(*sidecar, "job-2"), 0u);
  EXPECT_EQ(cancel_sidecar_job(*sidecar, "job-1"), 1u);
  auto outcome = waiting.get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, -32800);
  EXPECT_EQ(outcome.error().message, "cancelled");
  EXPECT_EQ(cancel_sidecar_job(*sidecar, "job-1"), 0u);  // the finished request forgot its job
  auto cancels = sidecar_request(*sidecar, "cancels", json::object());
  ASSERT_TRUE(cancels);
  EXPECT_EQ(*cancels, json::array({2}));
}

// With jobless_limit at 300ms a request without a job fails after that time, and the client also
// asks the child to cancel it, so "cancels" (request 3) reports id 2.
TEST(SidecarRequests, RequestsWithoutAJobHaveATimeLimit) {
  Bench bench({}, [](SidecarOptions& o) { o.jobless_limit = 300ms; });
  auto sidecar = bench.start();
  ASSERT_TRUE(sidecar);
  auto outcome = sidecar_request(*sidecar, "wait", json::object());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message, "the tidewarden sidecar did not answer wait in time");
  auto cancels = sidecar_request(*sidecar, "cancels", json::object());
  ASSERT_TRUE(cancels) << message_of(cancels);
  EXPECT_EQ(*cancels, json::array({2}));  // the sidecar was told to stop that work
}

// A SIGKILLed child fails the pending request with code -1, logs a warn line built from the wait
// status, and marks the handle not running; later requests on it fail at once. The next start
// spawns a new child with a new secret, and its ids start again at 1.
TEST(SidecarEnd, ChildKilledMidRequestFailsItAndTheNextUseStartsANewOne) {
  Bench bench;
  auto first = bench.start();
  ASSERT_TRUE(first);
  auto env = sidecar_request(*first, "env", json::object());
  ASSERT_TRUE(env);
  auto waiting = start_waiting(bench, *first, "job-k");
  ::kill((*env)["pid"].get<pid_t>(), SIGKILL);
  auto outcome = waiting.get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message, "the tidewarden sidecar stopped");
  EXPECT_EQ(outcome.error().code, -1);
  EXPECT_TRUE(bench.logged("warn", "sidecar stopped (exit code None, signal Some(9))"));
  EXPECT_FALSE(first->running());
  EXPECT_EQ(message_of(sidecar_request(*first, "echo", json::object())), "the tidewarden sidecar stopped");

  auto second = bench.start();
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_NE(second->secret(), first->secret());
  auto hello = sidecar_request(*second, "hello", json::object());
  ASSERT_TRUE(hello);
  EXPECT_TRUE((*hello)["line"].get<std::string>().starts_with("{\"id\":1,"));
}

TEST(SidecarEnd, ChildExitingOnItsOwnLogsTheLastTwentyErrorLines) {
  Bench bench;
  auto sidecar = bench.start();
  ASSERT_TRUE(sidecar);
  auto outcome = sidecar_request(*sidecar, "exit", json{{"code", 3}, {"stderr", 21}});
  EXPECT_EQ(message_of(outcome), "the tidewarden sidecar stopped");
  std::string expected = "sidecar stopped (exit code Some(3), signal None)";
  for (int i = 2; i <= 21; ++i) expected += "\nline " + std::to_string(i);
  EXPECT_TRUE(bench.logged("warn", expected));
}

// The fake writes its answer and exits straight away; five rounds give the race between reading
// that answer and seeing the end several chances to show, and the answer must win each time.
TEST(SidecarEnd, AnAnswerWrittenJustBeforeTheEndStillArrives) {
  for (int round = 0; round < 5; ++round) {
    Bench bench;
    auto sidecar = bench.start();
    ASSERT_TRUE(sidecar);
    auto outcome = sidecar_request(*sidecar, "answer-exit", json::object());
    EXPECT_EQ(message_of(outcome), "(success) \"last words\"");
    EXPECT_TRUE(
        eventually([&] { return bench.logged("warn", "sidecar stopped (exit code Some(0), signal None)"); }));
  }
}

// A request carrying a confirmToken counts as a confirmed write: take_and_stop_sidecar holds the
// slot, so nothing new starts, and lets the write finish first. The cancel then makes the child
// itself answer -32800, after which the stop completes and the child is gone.
TEST(SidecarEnd, AStopForAnInstallLetsAConfirmedWriteAnswerFirst) {
  Bench bench;
  auto sidecar = bench.start();
  ASSERT_TRUE(sidecar);
  std::size_t before = bench.events->items().size();
  auto write = std::async(std::launch::async, [&] {
    return sidecar_request(*sidecar, "wait", json{{"confirmToken", "twt1.x"}}, std::string("job-w"));
  });
  ASSERT_TRUE(eventually([&] { return bench.events->items().size() > before; }));
  auto stop = std::async(std::launch::async, [&] { take_and_stop_sidecar(bench.slot); });
  // The stop holds the slot, so nothing new starts, and waits for the write.
  ASSERT_TRUE(eventually([&] { return !bench.slot.try_lock().has_value(); }));
  EXPECT_TRUE(sidecar->running());
  EXPECT_EQ(cancel_sidecar_job(*sidecar, "job-w"), 1u);
  auto outcome = write.get();
  stop.get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, -32800);  // answered by the sidecar, not cut off by the stop
  EXPECT_FALSE(sidecar->running());
}

// A requested stop fails any waiter with "stopped" and logs the end at info, not at warn as an
// unexpected end does. Afterwards requests fail at once, cancels find nothing, a second
// stop_sidecar does nothing, and the next start is fresh, with a new secret and ids from 1.
TEST(SidecarEnd, StoppingFailsWaitersLogsAtInfoAndAStartAfterwardsIsFresh) {
  Bench bench;
  auto first = bench.start();
  ASSERT_TRUE(first);
  auto waiting = start_waiting(bench, *first, std::nullopt);
  take_and_stop_sidecar(bench.slot);
  EXPECT_FALSE(bench.slot.lock().handle());
  EXPECT_FALSE(first->running());
  EXPECT_EQ(message_of(waiting.get()), "the tidewarden sidecar stopped");
  EXPECT_TRUE(
      eventually([&] { return bench.logged("info", "sidecar stopped (exit code None, signal Some(9))"); }));
  EXPECT_EQ(message_of(sidecar_request(*first, "echo", json::object())), "the tidewarden sidecar stopped");
  EXPECT_EQ(cancel_sidecar_job(*first, "x"), 0u);
  stop_sidecar(*first);  // a second stop does nothing

  auto second = bench.start();
  ASSERT_TRUE(second);
  EXPECT_NE(second->secret(), first->secret());
  auto hello = sidecar_request(*second, "hello", json::object());
  ASSERT_TRUE(hello);
  EXPECT_TRUE((*hello)["line"].get<std::string>().starts_with("{\"id\":1,"));
}

// While another caller holds the slot lock, stop_sidecar_at_exit leaves the child running; once
// the lock is released the same call stops it and empties the slot.
TEST(SidecarEnd, ExitLeavesABusySlotAlone) {
  Bench bench;
  auto sidecar = bench.start();
  ASSERT_TRUE(sidecar);
  {
    auto held = bench.slot.lock();
    stop_sidecar_at_exit(bench.slot);
    EXPECT_TRUE(sidecar->running());
  }
  stop_sidecar_at_exit(bench.slot);
  EXPECT_FALSE(sidecar->running());
  EXPECT_FALSE(bench.slot.lock().handle());
}

// The status body starts the sidecar on demand and reports its catalogue in catalogue order plus
// the child's tools answer; comparing dump() text also fixes the member order.
TEST(SidecarCommands, StatusStartsTheSidecarAndReportsItsCatalogueAndTools) {
  Bench bench;
  auto status = sidecar_status_body(bench.slot);
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(status->dump(),
            R"({"running":true,"version":"9.8.7","protocol":"tidewarden-desktop/1","methods":[)"
            R"({"method":"app.status","title":"Status","description":"d","kind":"read","network":false,)"
            R"("destructive":false,"json":true},{"method":"listing.set","title":"","description":"",)"
            R"("kind":"write","network":true,"destructive":true,"json":false}],)"
            R"("tools":{"tools":[{"found":true,"id":"ffmpeg"}]}})");
}

// A failing tools answer only nulls "tools" and the status still succeeds; a missing tool fails
// the whole status with the start error.
TEST(SidecarCommands, StatusWithFailingToolsReportAndWithoutTool) {
  {
    Bench bench(Settings{{"FAKE_TOOLS", "fail"}});
    auto status = sidecar_status_body(bench.slot);
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_TRUE((*status)["tools"].is_null());
    EXPECT_EQ((*status)["running"], true);
  }
  {
    Bench bench;
    std::filesystem::remove(bench.program.sidecar());
    auto status = sidecar_status_body(bench.slot);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "sidecar did not start: No such file or directory");
  }
}

// Job ids are checked before any canceller is asked: empty, 65 characters, a space, a slash and
// non-ASCII are all refused with code -1, while 64 characters pass.
TEST(SidecarCommands, JobCancelRefusesBadJobIds) {
  Bench bench;
  bool asked = false;
  JobCancellers others{[&](std::string_view) { return asked = true; }, {}};
  for (std::string job :
       {std::string(), std::string(65, 'a'), std::string("a b"), std::string("a/b"), std::string("é")}) {
    auto answer = job_cancel_body(bench.slot, job, others);
    ASSERT_FALSE(answer) << job;
    EXPECT_EQ(answer.error().message, "bad job id");
    EXPECT_EQ(answer.error().code, -1);
  }
  EXPECT_FALSE(asked);
  EXPECT_TRUE(job_cancel_body(bench.slot, std::string(64, 'a') + "", others).has_value());
}

// Both owners are asked in order (downloads, then ai_fix) even after the first reports a hit; the
// answer is true when any owner found the job. No sidecar is started for a cancel, and the slot
// stays empty.
TEST(SidecarCommands, JobCancelAsksEveryOwnerAndNeverStartsASidecar) {
  Bench bench;
  std::vector<std::string> asked;
  auto finder = [&](std::string name, bool found) {
    return [&asked, name, found](std::string_view job) {
      asked.push_back(name + ":" + std::string(job));
      return found;
    };
  };
  struct Case {
    bool download, ai_fix, expected;
  } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
  for (const auto& c : cases) {
    asked.clear();
    JobCancellers others{finder("downloads", c.download), finder("ai_fix", c.ai_fix)};
    auto answer = job_cancel_body(bench.slot, "Job_1.a:b-c", others);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, c.expected);
    EXPECT_EQ(asked, (std::vector<std::string>{"downloads:Job_1.a:b-c", "ai_fix:Job_1.a:b-c"}));
  }
  EXPECT_TRUE(bench.program.started().empty());
  EXPECT_FALSE(bench.slot.lock().handle());
}

// Cancelling "scan" reaches the sidecar request running under job "scan:p"; the second call
// answers false because that request has already ended.
TEST(SidecarCommands, JobCancelReachesPortfolioRequestsUnderTheJobWithP) {
  Bench bench;
  auto sidecar = bench.start();
  ASSERT_TRUE(sidecar);
  auto waiting = start_waiting(bench, *sidecar, "scan:p");
  auto answer = job_cancel_body(bench.slot, "scan");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(*answer);
  EXPECT_EQ(waiting.get().error().message, "cancelled");
  EXPECT_FALSE(*job_cancel_body(bench.slot, "scan"));
}

// Non-object entries and {} become a default MethodInfo but are kept, so the count stays 4. A
// wrong-typed title gives "", "network":"no" ends up true, extra members are ignored, and a
// non-array catalogue yields nothing.
TEST(SidecarParts, MethodCatalogueIsReadLeniently) {
  auto methods = parse_method_catalogue(json::parse(
      R"([{"method":"a","title":1,"network":"no","destructive":false,"json":true,"extra":1}, 7, null, {}])"));
  ASSERT_EQ(methods.size(), 4u);
  EXPECT_EQ(methods[0], (MethodInfo{"a", "", "", "", true, false, true}));
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(methods[i], MethodInfo{});
  EXPECT_TRUE(parse_method_catalogue(json::object()).empty());
}

// The first feed gives "one" (trailing spaces and \r removed), the invalid byte 0xff replaced by
// U+FFFD, and an empty line; the unfinished text waits. The next chunk ends it as "last without
// endn0", giving 28 lines, of which the last 20 run from n5 to n24.
TEST(SidecarParts, StderrTailKeepsTwentyCleanedLines) {
  StderrTail tail;
  tail.feed("one  \r\n\xff bad\n\nlast without end");
  EXPECT_EQ(tail.lines(), (std::deque<std::string>{"one", "\xEF\xBF\xBD bad", ""}));
  for (int i = 0; i < 25; ++i) tail.feed("n" + std::to_string(i) + "\n");
  ASSERT_EQ(tail.lines().size(), 20u);
  EXPECT_EQ(tail.lines().front(), "n5");  // the unfinished line was completed by the next chunk
  EXPECT_EQ(tail.lines().back(), "n24");
}

// A line longer than kLineBytes keeps only its first kLineBytes bytes and drops the rest until the
// newline, however small the chunks.
TEST(SidecarParts, StderrTailKeepsTheStartOfAnEndlessLineWhateverTheChunks) {
  StderrTail tail;
  const std::string endless(3 * StderrTail::kLineBytes, 'x');
  for (char c : endless) tail.feed(std::string_view(&c, 1));  // linear, however it arrives
  tail.feed("\nnext\n");
  ASSERT_EQ(tail.lines().size(), 2u);
  EXPECT_EQ(tail.lines()[0], std::string(StderrTail::kLineBytes, 'x'));
  EXPECT_EQ(tail.lines()[1], "next");
}

// The argument is a raw POSIX wait status: exit code 1 sits in bits 8 to 15 as 1 << 8, and 9 on
// its own means killed by signal 9.
TEST(SidecarParts, EndReasons) {
  EXPECT_EQ(end_reason_from_status(1 << 8), "exit code Some(1), signal None");
  EXPECT_EQ(end_reason_from_status(9), "exit code None, signal Some(9)");
}

TEST(SidecarParts, SessionSecretsAreFresh) {
  auto a = new_session_secret();
  auto b = new_session_secret();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
}

}  // namespace
// A start holds the slot while it waits up to 30s for a silent child; stop_sidecar_at_exit must
// not wait for that lock but end the starting child at once, after which the start fails and the
// thread can be joined.
TEST(SidecarEnd, ExitDuringAStartEndsTheStartingChild) {
  Bench bench(Settings{{"FAKE_MODE", "silent"}}, [](SidecarOptions& o) { o.handshake_limit = 30s; });
  std::thread starter([&] { (void)ensure_sidecar(bench.slot); });
  ASSERT_TRUE(eventually([&] { return bench.program.started().size() == 1; }));
  pid_t child = bench.program.started()[0];
  stop_sidecar_at_exit(bench.slot);  // the slot is held by the start: it must not wait
  EXPECT_TRUE(eventually([&] { return process_gone(child); }));
  starter.join();
}

}  // namespace tw
