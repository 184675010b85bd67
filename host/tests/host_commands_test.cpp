/*
 * Follows a launch from its command line to the window that opens the drawings. The first tests
 * cover choosing drawings, queueing them and handing them out through the command registry; the
 * later ones cover how a second launch passes its arguments to the running instance. There a lock
 * file decides who is the instance, and its content names the socket where that instance listens.
 * listenAt and serveOne play the instance's side, so claims and forwarding run against real
 * sockets and threads.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "channel/command_registry.h"
#include "host/commands/drawing_arguments.h"
#include "host/commands/host_commands.h"
#include "host/commands/instance_channel.h"
#include "host/commands/launch_message.h"
#include "host/commands/pending_files.h"

namespace tavrin::host {
namespace {

namespace fs = std::filesystem;
using channel::ArgType;
using channel::CommandRegistry;
using channel::CommandResult;
using channel::Json;

TEST(DrawingArguments, KeepOnlyDrawingsUnchangedAndInOrder) {
  // Endings and the content scheme match in any letter case. "dxf" has no ending of its own and
  // "plan.dxf.bak" has the wrong one, so both are dropped.
  const std::vector<std::string> args = {
      "a.txt",        "PLAN.DWG", "b.dxf", "content://docs/7", "CONTENT://x", "c.Dxf", "dxf",
      "plan.dxf.bak", "--help",   "",      "relative/d.dwg"};
  EXPECT_EQ(drawingArguments(args),
            (std::vector<std::string>{"PLAN.DWG", "b.dxf", "content://docs/7", "CONTENT://x",
                                      "c.Dxf", "relative/d.dwg"}));
  // Relative names are joined to the folder and tidied: "../x/c.dxf" against "/home/jana" becomes
  // "/home/x/c.dxf". Absolute paths and content addresses pass through unchanged.
  EXPECT_EQ(resolveAgainst({"b.dxf", "../x/c.dxf", "/abs/a.dxf", "content://docs/7"}, "/home/jana"),
            (std::vector<std::string>{"/home/jana/b.dxf", "/home/x/c.dxf", "/abs/a.dxf",
                                      "content://docs/7"}));
  // Without a folder to resolve against, a relative name stays as it is.
  EXPECT_EQ(resolveAgainst({"b.dxf"}, ""), std::vector<std::string>{"b.dxf"});
}

TEST(DrawingArguments, ALaunchAlsoTakesFilesRecognisedByTheirContent) {
  // The host's test, as a set of absolute paths it would recognise.
  std::vector<std::string> asked;
  // Notes each path it is asked about, so the test can check not only what was accepted but also
  // which files would have been opened.
  const DrawingFileTest recognised = [&asked](const std::string& path) {
    asked.push_back(path);
    return path == "/home/jana/plan" || path == "/data/vykres.bin";
  };
  const std::vector<std::string> args = {"plan",   "a.txt", "/data/vykres.bin", "b.dxf",
                                         "--help", "",      "https://x/plan",   "content://d/1"};
  EXPECT_EQ(launchDrawings(args, "/home/jana", recognised),
            (std::vector<std::string>{"/home/jana/plan", "/data/vykres.bin", "/home/jana/b.dxf",
                                      "content://d/1"}));
  // Options, addresses and names of drawings are never opened to look at.
  EXPECT_EQ(asked,
            (std::vector<std::string>{"/home/jana/plan", "/home/jana/a.txt", "/data/vykres.bin"}));
  // With no content test only names and content addresses count, so "plan" and "vykres.bin" are
  // left out.
  EXPECT_EQ(launchDrawings(args, "/home/jana", nullptr),
            (std::vector<std::string>{"/home/jana/b.dxf", "content://d/1"}));
}

TEST(PendingFiles, EveryLocatorIsTakenExactlyOnceUnderConcurrency) {
  PendingFiles pending({"start.dxf"});
  constexpr int kWriters = 4;
  constexpr int kPerWriter = 500;
  std::vector<std::string> taken;
  std::atomic<int> writersDone{0};
  std::thread taker([&] {
    while (true) {
      // Must be read before the take. If all writers were done by then, the following take sees
      // everything they appended. Read after it, the flag could turn true for items appended in
      // between, and the loop would end without them.
      const bool last = writersDone.load() == kWriters;
      for (std::string& s : pending.take()) taken.push_back(std::move(s));
      if (last) break;
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      // Each append hands over two names at once, so i moves by 2 and a writer makes 250 appends
      // for its 500 names.
      for (int i = 0; i < kPerWriter; i += 2) {
        pending.append({std::to_string(w) + "/" + std::to_string(i) + ".dxf",
                        std::to_string(w) + "/" + std::to_string(i + 1) + ".dxf"});
      }
      // Counted only after the writer's last append; the taker's final round relies on that.
      ++writersDone;
    });
  }
  for (auto& t : writers) t.join();
  taker.join();
  // 1 starting file plus 4 * 500 appended ones makes 2001. The set comparison below then rules out
  // duplicates, so nothing was lost or taken twice.
  ASSERT_EQ(taken.size(), 1u + kWriters * kPerWriter);
  EXPECT_EQ(taken.front(), "start.dxf");
  EXPECT_EQ(std::set<std::string>(taken.begin(), taken.end()).size(), taken.size());
  // Each launch's drawings keep their order.
  for (int w = 0; w < kWriters; ++w) {
    // The writers' names interleave freely, but those of one writer must appear as 0, 1, 2 and so
    // on up to 499.
    int expected = 0;
    for (const std::string& s : taken) {
      if (!s.starts_with(std::to_string(w) + "/")) continue;
      EXPECT_EQ(s, std::to_string(w) + "/" + std::to_string(expected++) + ".dxf");
    }
  }
  EXPECT_TRUE(pending.take().empty());
}

class RegistryTest : public ::testing::Test {
 protected:
  CommandRegistry registry;
  PendingFiles pending;
  // The built-in commands are registered and granted before each test. A command that a test adds
  // itself stays forbidden until the test grants it.
  void SetUp() override {
    registerStartupFiles(registry, pending);
    registerCadhostCommands(registry);
    grantMainWindow(registry);
  }
};

TEST_F(RegistryTest, StartupFilesEmptiesThePendingList) {
  pending.append({"PLAN.DWG", "b.dxf"});
  EXPECT_EQ(registry.invoke("startup_files"), (Json{"PLAN.DWG", "b.dxf"}));
  // A second call gives an empty array, not null, since the first one took everything.
  EXPECT_EQ(registry.invoke("startup_files"), Json::array());
}

TEST_F(RegistryTest, CadhostGroupAnswersAsADesktop) {
  struct Case {
    std::string command;
    Json args;
    CommandResult expected;
  };
  const std::string refusal(kCadhostDesktopRefusal);
  // Taking pending addresses and releasing one succeed with an empty result. The other six
  // commands all give the same refusal text.
  const Case cases[] = {
      {"take_pending_uris", Json::object(), Json{{"uris", Json::array()}}},
      {"release_uri", {{"uri", "content://x"}}, Json(nullptr)},
      {"open_document", Json::object(), std::unexpected(refusal)},
      {"copy_to_cache", {{"uri", "content://x"}}, std::unexpected(refusal)},
      {"prepare_export", {{"name", "a.pdf"}}, std::unexpected(refusal)},
      {"save_document",
       {{"path", "/p"}, {"name", "a.pdf"}, {"mime", "application/pdf"}},
       std::unexpected(refusal)},
      {"print_pdf",
       {{"path", "/p"}, {"name", "a"}, {"paper", "A4"}, {"landscape", false}},
       std::unexpected(refusal)},
      {"set_immersive", {{"on", true}}, std::unexpected(refusal)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(registry.invoke("plugin:cadhost|" + c.command, c.args), c.expected);
  }
  // The exact content and order are pinned: the allow entries first, then the deny entries in the
  // same order. print_pdf answers a call above but has no entry here.
  EXPECT_EQ(
      registry.permissions("plugin:cadhost|"),
      (std::vector<std::string>{
          "allow-take-pending-uris", "allow-open-document", "allow-copy-to-cache",
          "allow-release-uri", "allow-prepare-export", "allow-save-document", "allow-set-immersive",
          "deny-take-pending-uris", "deny-open-document", "deny-copy-to-cache", "deny-release-uri",
          "deny-prepare-export", "deny-save-document", "deny-set-immersive"}));
}

TEST_F(RegistryTest, BadCallsAreRejectedBeforeTheCommandRuns) {
  int runs = 0;
  // A key without a stated type has to be text, as the row with uri 5 shows; "on" has to be a real
  // boolean, so the text "yes" is refused.
  registry.add({"probe", {{"uri"}, {"on", ArgType::flag}}, {}, [&](const Json&) {
                  ++runs;
                  return CommandResult(Json("ran"));
                }});
  // Left without a grant on purpose, so that calling it meets the permission check and not the
  // command.
  registry.add({"secret", {}, {}, [&](const Json&) {
                  ++runs;
                  return CommandResult(Json(nullptr));
                }});
  registry.grant("probe");
  struct Case {
    std::string name;
    Json args;
    std::string errorContains;
  };
  // A null value counts as a missing key, and arguments that are not an object are refused as a
  // whole. In the last row the key check answers before the desktop refusal can.
  const Case cases[] = {
      {"probe", Json::object(), "missing required key uri"},
      {"probe", {{"uri", "x"}}, "missing required key on"},
      {"probe", {{"uri", nullptr}, {"on", true}}, "missing required key uri"},
      {"probe", {{"uri", 5}, {"on", true}}, "invalid type"},
      {"probe", {{"uri", "x"}, {"on", "yes"}}, "invalid type"},
      {"probe", Json::array({"x"}), "invalid args"},
      {"secret", Json::object(), "not allowed"},
      {"nothing", Json::object(), "not found"},
      {"plugin:cadhost|copy_to_cache", Json::object(), "missing required key uri"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args.dump());
    const CommandResult r = registry.invoke(c.name, c.args);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(c.errorContains), std::string::npos) << r.error();
  }
  // Neither body ran, so each refusal came before the command itself.
  EXPECT_EQ(runs, 0);
  // Unknown extra keys are ignored, not refused.
  EXPECT_EQ(registry.invoke("probe", {{"uri", "x"}, {"on", true}, {"extra", 1}}), Json("ran"));
  EXPECT_FALSE(registry.add({"probe", {}, {}, nullptr})) << "names are unique";

  // An exception must not escape invoke; its message becomes the error text of the result.
  registry.add(
      {"throws", {}, {}, [](const Json&) -> CommandResult { throw std::runtime_error("boom"); }});
  registry.grant("throws");
  EXPECT_EQ(registry.invoke("throws"), CommandResult(std::unexpected(std::string("boom"))));
}

TEST_F(RegistryTest, EventsReachTheirListenersUntilRemoved) {
  std::vector<std::string> heard;
  // Declared ahead because the first listener captures it by reference, while the id is only known
  // once the second listener is added.
  CommandRegistry::ListenerId second = 0;
  registry.listen("files-opened", [&](const Json&) {
    heard.push_back("first");
    registry.unlisten(second);  // removed while the event is delivered
  });
  second = registry.listen("files-opened", [&](const Json&) { heard.push_back("second"); });
  registry.listen("other", [&](const Json&) { heard.push_back("other"); });
  // The return value counts the listeners actually called. The second was removed by the first
  // during delivery, so it is neither called nor counted.
  EXPECT_EQ(registry.emitEvent("files-opened"), 1u);
  EXPECT_EQ(heard, std::vector<std::string>{"first"});
}

TEST(LaunchMessage, RoundTripsWhateverWayItArrives) {
  const LaunchMessage message{{"/usr/bin/tavrin", "výkres č. 1.dxf", "--x"}, "/home/jana"};
  const std::string wire = encodeLaunchMessage(message);
  // One piece holds the whole message, then single bytes, then groups of 7. Single bytes split the
  // header and the accented letters as well.
  for (const std::size_t piece : {wire.size(), std::size_t{1}, std::size_t{7}}) {
    SCOPED_TRACE(piece);
    LaunchMessageDecoder decoder;
    for (std::size_t at = 0; at < wire.size(); at += piece) {
      // Checked before each piece, so the decoder may not report completion while any byte of the
      // message is still to come.
      EXPECT_EQ(decoder.state(), LaunchMessageDecoder::State::incomplete);
      decoder.feed(std::string_view(wire).substr(at, piece));
    }
    ASSERT_EQ(decoder.state(), LaunchMessageDecoder::State::complete);
    EXPECT_EQ(decoder.message(), message);
  }
}

// Builds the wire form: a 4-byte prefix, the length as 4 bytes with the highest first, then the
// body. A length of 40 is sent as 00 00 00 28 in hex. The length is a separate parameter so that a
// test can announce one that does not fit the body.
std::string frame(const std::string& body, std::uint32_t length) {
  std::string out = "TVRN";
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((length >> shift) & 0xFF));
  return out + body;
}
std::string frame(const std::string& body) {
  return frame(body, static_cast<std::uint32_t>(body.size()));
}

TEST(LaunchMessage, HostileBytesAreRefusedWithoutHarm) {
  using State = LaunchMessageDecoder::State;
  struct Case {
    std::string what;
    std::string bytes;
    State state;
  };
  const std::string valid = frame(R"({"args":["t","a.dxf"],"cwd":"/"})");
  // Too large a length is refused from the header alone, with no body sent. The truncated row has
  // 11 of the 40 bytes it announces, so it stays incomplete: more could still arrive. The nested
  // row is 400000 brackets, enough to exhaust the stack of a parser that recurses without a limit.
  const Case cases[] = {
      {"wrong prefix", "GET / HTTP/1.1\r\n", State::malformed},
      {"announces 4 GiB", frame("", 0xFFFFFFFFu), State::malformed},
      {"announces just over the cap", frame("", kMaxLaunchBody + 1), State::malformed},
      {"truncated body", frame(R"({"args":[]})", 40), State::incomplete},
      {"bytes after the message", valid + "x", State::malformed},
      {"empty body", frame(""), State::malformed},
      {"not JSON", frame("{args:"), State::malformed},
      {"JSON list", frame("[1]"), State::malformed},
      {"arguments not texts", frame(R"({"args":["a",1],"cwd":"/"})"), State::malformed},
      {"no working directory", frame(R"({"args":["a"]})"), State::malformed},
      {"invalid UTF-8", frame("{\"args\":[\"\xff\xfe\"],\"cwd\":\"/\"}"), State::malformed},
      {"deeply nested", frame(std::string(200000, '[') + std::string(200000, ']')),
       State::malformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LaunchMessageDecoder decoder;
    EXPECT_EQ(decoder.feed(c.bytes), c.state);
  }
  // The fixed seed makes a failing run repeatable. Odd rounds start with the right prefix so that
  // the random bytes also reach the code behind the prefix check.
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    std::string bytes = i % 2 ? std::string("TVRN") : std::string();
    const std::size_t length = random() % 64;
    for (std::size_t k = 0; k < length; ++k) bytes.push_back(static_cast<char>(random()));
    LaunchMessageDecoder decoder;
    decoder.feed(bytes);
    EXPECT_NE(decoder.state(), State::complete) << "random bytes made a message";
  }
}

TEST(InstanceChannel, SocketsAreScopedAndPrivate) {
  const auto dir = instanceDirectory();
  ASSERT_TRUE(dir) << dir.error();
  struct stat st {};
  // lstat does not follow a symbolic link, so a link placed at this path would be examined itself
  // and not the folder it points to.
  ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::getuid());
  // The mask 077 selects the group and other permission bits; all must be clear, leaving access to
  // the owner alone.
  EXPECT_EQ(st.st_mode & 077, 0u);
  const fs::path mine = instanceSocketPath(*dir, "");
  EXPECT_EQ(mine.parent_path(), *dir);
  // The second argument gives each scope its own socket path: different values lead to different
  // paths, and the same value leads to the same path in every launch.
  EXPECT_NE(instanceSocketPath(*dir, "/tmp/a"), mine);
  EXPECT_NE(instanceSocketPath(*dir, "/tmp/a"), instanceSocketPath(*dir, "/tmp/b"));
  EXPECT_EQ(instanceSocketPath(*dir, "/tmp/a"), instanceSocketPath(*dir, "/tmp/a"));
}

// A listening socket at `path`, as the running instance has one.
int listenAt(const fs::path& path) {
  const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path with its closing zero has to fit into sun_path, which is small (108 bytes on Linux),
  // so callers use short names.
  std::strcpy(address.sun_path, path.c_str());
  // bind creates the socket file and fails if the path already exists. Closing the socket later
  // does not delete that file.
  if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(server, 4) != 0) {
    ::close(server);
    return -1;
  }
  return server;
}

// Takes one launch message on `server` and acknowledges it, as the instance does.
std::optional<LaunchMessage> serveOne(int server) {
  // Blocks until a launch connects, so callers run this on a thread of its own or when a
  // connection is already waiting.
  const int client = ::accept(server, nullptr, nullptr);
  LaunchMessageDecoder decoder;
  char buffer[64];
  // Ends when the message is complete or malformed, and also when the sender hangs up or an error
  // occurs, so a broken sender cannot hold it here by closing early.
  while (decoder.state() == LaunchMessageDecoder::State::incomplete) {
    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    decoder.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  std::optional<LaunchMessage> received;
  // Only a whole message is acknowledged. MSG_NOSIGNAL matters because the sender may have given
  // up already: the send then fails with an error and does not end the process with SIGPIPE.
  if (decoder.state() == LaunchMessageDecoder::State::complete) {
    received = decoder.message();
    ::send(client, &kLaunchAck, 1, MSG_NOSIGNAL);
  }
  ::close(client);
  return received;
}

// The process id and the test name keep parallel processes and the tests of one process apart.
// Leftovers under the same name are cleared first, as an old socket file would make bind fail.
class TempFolder {
 public:
  TempFolder()
      : m_path(fs::temp_directory_path() /
               ("tavrin-host-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(m_path);
    fs::create_directories(m_path);
  }
  ~TempFolder() { fs::remove_all(m_path); }
  [[nodiscard]] fs::path operator/(const char* name) const { return m_path / name; }

 private:
  fs::path m_path;
};

TEST(InstanceChannel, ForwardingReachesAListenerOrReportsThatNoneRuns) {
  const TempFolder folder;
  const fs::path socket = folder / "i.sock";
  const LaunchMessage message{{"tavrin", "a.dxf"}, "/w"};
  // Nothing exists at the path yet; a missing socket file means no instance, not an error.
  EXPECT_EQ(forwardLaunch(socket, message).outcome, ForwardOutcome::noInstance);

  const int server = listenAt(socket);
  ASSERT_GE(server, 0);
  std::optional<LaunchMessage> received;
  // Runs on its own thread because forwardLaunch waits for the acknowledgement. The socket already
  // listens, so the connection waits in its queue even if the thread starts late.
  std::thread listener([&] { received = serveOne(server); });
  const ForwardResult result = forwardLaunch(socket, message);
  // Joined before received is read, since the other thread writes it.
  listener.join();
  EXPECT_EQ(result.outcome, ForwardOutcome::forwarded) << result.error;
  EXPECT_EQ(received, message);
  ::close(server);
  // A socket file left by a crashed instance counts as no instance.
  EXPECT_EQ(forwardLaunch(socket, message).outcome, ForwardOutcome::noInstance);
}

TEST(InstanceClaim, TwoFirstLaunchesAtOnceMakeOneInstanceThatTakesTheOther) {
  const TempFolder folder;
  struct Launch {
    LaunchMessage message;
    ClaimResult claim;
    std::optional<LaunchMessage> received;
  };
  // Which of the two wins is left to chance; the checks below sort the roles out afterwards.
  Launch launches[2] = {{{{"tavrin", "a.dxf"}, "/w"}, {}, {}},
                        {{{"tavrin", "b.dxf"}, "/w"}, {}, {}}};
  std::vector<std::thread> threads;
  for (Launch& launch : launches) {
    threads.emplace_back([&folder, &launch] {
      // Each thread opens its own lock object on the shared file, as two separate processes would.
      InstanceLock lock(folder / "instance.lock");
      launch.claim = claimInstance(lock, launch.message, std::chrono::seconds(20));
      // The launch that lost is finished here: its claim has already ended with another outcome,
      // normally by handing its message to the winner.
      if (launch.claim.outcome != ClaimOutcome::instance) return;
      const int server = listenAt(folder / "i.sock");
      if (server < 0) return;
      // Published only once the socket listens, so a waiting launch that reads the path can
      // connect straight away. The lock lives until the end of this function and so stays held
      // while the message is served.
      lock.publish(folder / "i.sock");
      launch.received = serveOne(server);
      ::close(server);
    });
  }
  for (std::thread& t : threads) t.join();
  // If neither claim won, this picks index 1 and the assertion on its outcome fails.
  const int instance = launches[0].claim.outcome == ClaimOutcome::instance ? 0 : 1;
  const Launch& first = launches[instance];
  const Launch& other = launches[1 - instance];
  ASSERT_EQ(first.claim.outcome, ClaimOutcome::instance) << first.claim.error;
  EXPECT_EQ(other.claim.outcome, ClaimOutcome::forwarded) << other.claim.error;
  EXPECT_EQ(first.received, other.message);
}

TEST(InstanceClaim, AnInstanceThatDoesNotAnswerIsWaitedForOnlySoLong) {
  const TempFolder folder;
  InstanceLock holder(folder / "instance.lock");
  // The holder has the lock but publishes no socket, so the next claim finds neither a free lock
  // nor an address.
  ASSERT_TRUE(holder.tryAcquire());
  const LaunchMessage message{{"tavrin", "a.dxf"}, "/w"};
  {
    SCOPED_TRACE("it hangs before it listens");
    InstanceLock lock(folder / "instance.lock");
    const ClaimResult claim = claimInstance(lock, message, std::chrono::milliseconds(200));
    EXPECT_EQ(claim.outcome, ClaimOutcome::failed);
    EXPECT_NE(claim.error.find("does not answer"), std::string::npos) << claim.error;
    EXPECT_FALSE(lock.held());
  }
  {
    // The message waits in its queue for a busy window: said so, not called a failure.
    SCOPED_TRACE("it listens but does not answer");
    // Nobody accepts, but the kernel completes the connection and buffers what is sent. The launch
    // can deliver its message and only misses the acknowledgement, which makes the outcome queued
    // and not failed.
    const int server = listenAt(folder / "i.sock");
    ASSERT_GE(server, 0);
    ASSERT_TRUE(holder.publish(folder / "i.sock"));
    InstanceLock lock(folder / "instance.lock");
    const ClaimResult claim = claimInstance(lock, message, std::chrono::milliseconds(200));
    EXPECT_EQ(claim.outcome, ClaimOutcome::queued) << claim.error;
    EXPECT_FALSE(lock.held());
    // The launch gave up after 200 ms, yet its message is still in the socket's buffer and can be
    // read now.
    EXPECT_EQ(serveOne(server), message) << "the busy window reads it once free";
    ::close(server);
  }
}

// A holder whose lock file could not be written (a full disk) names no socket: it is found
// at the usual one, and when nothing listens there a later launch starts a window of its
// own after a short wait instead of failing after the long one.
TEST(InstanceClaim, AnInstanceThatCouldNotNameItsSocketIsStillFoundOrReplaced) {
  const TempFolder folder;
  InstanceLock holder(folder / "instance.lock");
  ASSERT_TRUE(holder.tryAcquire());
  const LaunchMessage message{{"tavrin", "a.dxf"}, "/w"};
  const fs::path usual = folder / "usual.sock";
  {
    SCOPED_TRACE("it listens at the usual socket");
    const int server = listenAt(usual);
    ASSERT_GE(server, 0);
    std::optional<LaunchMessage> received;
    std::thread listener([&] { received = serveOne(server); });
    InstanceLock lock(folder / "instance.lock");
    // The holder published nothing, so only the usual path leads to it. The 20 seconds are the
    // overall limit; the 100 ms at the end limit the wait for a holder that cannot be reached.
    const ClaimResult claim = claimInstance(lock, message, std::chrono::seconds(20), usual,
                                            std::chrono::milliseconds(100));
    listener.join();
    EXPECT_EQ(claim.outcome, ClaimOutcome::forwarded) << claim.error;
    EXPECT_EQ(received, message);
    ::close(server);
    // Removes the leftover file, so the next block starts with nothing at the usual path.
    fs::remove(usual);
  }
  {
    SCOPED_TRACE("nothing listens anywhere");
    InstanceLock lock(folder / "instance.lock");
    const ClaimResult claim = claimInstance(lock, message, std::chrono::seconds(20), usual,
                                            std::chrono::milliseconds(100));
    // The launch may act as an instance here although it does not hold the lock; the error text
    // says why. Callers cannot take this outcome as proof of ownership.
    EXPECT_EQ(claim.outcome, ClaimOutcome::instance);
    EXPECT_NE(claim.error.find("cannot be reached"), std::string::npos) << claim.error;
    EXPECT_FALSE(lock.held()) << "the holder keeps the lock";
  }
}

TEST(InstanceClaim, ALaunchWhileTheInstanceClosesBecomesTheInstance) {
  const TempFolder folder;
  auto holder = std::make_unique<InstanceLock>(folder / "instance.lock");
  ASSERT_TRUE(holder->tryAcquire());
  // The closing instance still listens but no longer takes messages.
  int server = listenAt(folder / "i.sock");
  ASSERT_GE(server, 0);
  ASSERT_TRUE(holder->publish(folder / "i.sock"));
  std::thread closing([&] {
    // Gives the claim below time to find the lock taken and the socket listening before both go
    // away.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::close(server);
    // Destroying the object releases the lock, after the socket has closed. From then on the
    // waiting claim can take it.
    holder.reset();
  });
  InstanceLock lock(folder / "instance.lock");
  const ClaimResult claim =
      claimInstance(lock, {{"tavrin", "a.dxf"}, "/w"}, std::chrono::seconds(20));
  closing.join();
  EXPECT_EQ(claim.outcome, ClaimOutcome::instance) << claim.error;
  EXPECT_TRUE(lock.held());
  // The path is stored in the lock file and outlives its writer, so the new holder reads the old
  // one until it publishes its own.
  EXPECT_EQ(lock.published(), folder / "i.sock") << "the closed instance's socket, until replaced";
}

TEST(InstanceClaim, TheLockRecordNamesOnlyAWholeSocketPath) {
  const TempFolder folder;
  InstanceLock lock(folder / "instance.lock");
  EXPECT_FALSE(lock.published());
  // Publishing without holding the lock is refused, so a waiting launch cannot overwrite the
  // holder's address.
  EXPECT_FALSE(lock.publish("/run/x.sock")) << "only the holder names the socket";
  ASSERT_TRUE(lock.tryAcquire());
  ASSERT_TRUE(lock.publish("/run/user/1000/tavrin-abc.sock"));
  ASSERT_TRUE(lock.publish("/run/x.sock"));
  // The longer record is written first on purpose: without truncation its tail would remain behind
  // the shorter path.
  EXPECT_EQ(lock.published(), fs::path("/run/x.sock")) << "a shorter record replaces a longer one";
  // One fault per record: the first lacks the closing newline and so may be cut short, the second
  // is not absolute, and the third is 200 characters, longer than a socket address can hold.
  for (const std::string& record :
       {std::string("/run/x.so"), std::string("relative.sock\n"), std::string(200, '/') + "\n"}) {
    SCOPED_TRACE(record);
    // Rewrites the file behind the lock object's back. published has to read it again for each
    // call, not answer from what was last published.
    std::ofstream(folder / "instance.lock", std::ios::trunc) << record;
    EXPECT_FALSE(lock.published());
  }
}

}  // namespace
}  // namespace tavrin::host
