/*
 * Speaks the language server protocol: it keeps the texts of the open documents, assembles the
 * programs they belong to, and answers from the results. One thread reads messages and another
 * runs the assembler; both hand Events to the EventQueue, and the loop in Serve takes them one by
 * one. The writer and the state in Server therefore need no lock, apart from the LastRun objects
 * lent to the worker during a run. A change marks the texts dirty and cancels a run under way;
 * once the changes pause, StartAnalysis gives the worker a snapshot. Finished takes the result,
 * publishes the diagnostics and answers the waiting requests.
 */
#include "lsp/server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "lsp/features.h"
#include "lsp/message_stream.h"
#include "lsp/program_run.h"
#include "lsp/project_file.h"

namespace koble {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kProjectFileName = "koble.toml";
// What the client is asked to watch when it can be asked.
constexpr const char* kWatchedFiles[] = {"**/*.asm", "**/*.inc", "**/koble.toml"};

// One thing for the loop in Serve to handle. body holds the message text or the reader's error
// text; generation and result are set for AnalysisDone alone.
struct Event {
    enum Kind { Message, Malformed, End, AnalysisDone };
    Event() = default;
    Event(Kind k, std::string text) : kind(k), body(std::move(text)) {}
    Kind kind = Message;
    std::string body;
    std::uint64_t generation = 0;
    std::shared_ptr<Analysis> result;  // null: the run was cancelled
};

// Joins the two producing threads to the loop. Events come out in the order in which they were
// pushed.
class EventQueue {
public:
    void Push(Event e) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(std::move(e));
        }
        // Called after the lock is released, so the woken thread does not at once wait for the
        // mutex again. One waiter is enough to wake, as only Serve calls Pop.
        ready_.notify_one();
    }
    // The next event, or nothing once deadline passed.
    std::optional<Event> Pop(std::optional<Clock::time_point> deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        auto some = [&] { return !events_.empty(); };
        if (deadline) {
            // The predicate is checked even when the deadline has passed, so a waiting event comes
            // before the time-out. Changes already queued are thus all taken in before a run
            // starts.
            if (!ready_.wait_until(lock, *deadline, some)) return std::nullopt;
        } else {
            ready_.wait(lock, some);
        }
        Event e = std::move(events_.front());
        events_.pop_front();
        return e;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Event> events_;
};

// The requests answered from an analysis: they wait for one of the texts as they are now.
using FeatureCall = Json (*)(const Query&, const Json&);
struct FeatureRow {
    std::string_view method;
    FeatureCall call;
};
// A row here means that Dispatch puts the request in pending_ and that it is called with a current
// analysis. The handlers run on the loop's thread, so a slow one holds up all other messages.
constexpr FeatureRow kFeatures[] = {
    {"textDocument/definition", &Definition},
    {"textDocument/references", &References},
    {"textDocument/documentHighlight", &DocumentHighlight},
    {"textDocument/documentSymbol", &DocumentSymbols},
    {"workspace/symbol", &WorkspaceSymbols},
    {"textDocument/documentLink", &DocumentLinks},
    {"textDocument/prepareRename", &PrepareRename},
    {"textDocument/rename", &Rename},
    {"textDocument/hover", &Hover},
    {"textDocument/completion", &Completion},
    {"textDocument/inlayHint", &InlayHints},
    {"textDocument/semanticTokens/full", &SemanticTokens},
};

const FeatureRow* FeatureOf(std::string_view method) {
    for (const FeatureRow& row : kFeatures)
        if (row.method == method) return &row;
    return nullptr;
}

Json ErrorObject(int code, const std::string& message) { return Json{{"code", code}, {"message", message}}; }

class Server {
public:
    Server(const ServerOptions& options, std::ostream& log) : options_(options), log_(log), writer_(options.output) {}

    // Handles events until the input ends or exit arrives. The status is 0 only when shutdown came
    // before exit; an input that just ends gives 1.
    int Serve() {
        std::thread reader([queue = queue_, input = options_.input] { ReadMessages(queue, input); });
        reader.detach();  // it may wait on the input forever; nothing it holds outlives the queue
        int status = 1;
        for (;;) {
            std::optional<Clock::time_point> deadline;
            // Only a change without a run under way sets a deadline. During a run the wait has no
            // limit, since the run's own AnalysisDone event will wake the loop. With a debounce of
            // 200 milliseconds, changes at 0 and 150 start the run at 350.
            if (dirty_ && !running_) deadline = lastChange_ + std::chrono::milliseconds(options_.debounceMilliseconds);
            std::optional<Event> e = queue_->Pop(deadline);
            if (!e) {
                StartAnalysis();
                continue;
            }
            if (e->kind == Event::End) break;
            if (e->kind == Event::Malformed) {
                Send(Json{{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", ErrorObject(RpcError::ParseError, e->body)}});
                continue;
            }
            if (e->kind == Event::AnalysisDone) {
                Finished(*e);
                continue;
            }
            if (HandleMessage(e->body)) {
                status = shutdown_ ? 0 : 1;
                break;
            }
        }
        // The worker must be joined before the Server goes: it uses the LastRun objects in
        // lastRuns_, and destroying a joinable thread ends the process.
        StopAnalysis();
        return status;
    }

private:
    // Owns nothing of the server's but the queue (jointly), so that a reader
    // still waiting on the input when the server ends harms nothing.
    static void ReadMessages(const std::shared_ptr<EventQueue>& queue, int input) {
        MessageReader reader(input);
        for (;;) {
            std::string body, error;
            const MessageReader::Outcome outcome = reader.Next(body, error);
            if (outcome == MessageReader::Outcome::Message) {
                queue->Push({Event::Message, std::move(body)});
            } else if (outcome == MessageReader::Outcome::Malformed) {
                queue->Push({Event::Malformed, error});
            } else {
                queue->Push({Event::End, error});
                return;
            }
        }
    }

    void Send(const Json& message) {
        std::string text;
        try {
            // With the replace handler, bytes that are not UTF-8 are written as U+FFFD; by default
            // dump would throw on them.
            text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
        } catch (const std::exception& e) {
            log_ << "koble --lsp: " << e.what() << '\n';
            return;
        }
        writer_.Send(text);
    }
    void Reply(const Json& id, Json result) {
        Send(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
    }
    void Fail(const Json& id, int code, const std::string& message) {
        Send(Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", ErrorObject(code, message)}});
    }
    void Notify(const std::string& method, Json params) {
        Send(Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
    }

    // True when the server is to end.
    bool HandleMessage(const std::string& body) {
        Json message;
        try {
            message = Json::parse(body);
        } catch (const Json::exception& e) {
            Fail(nullptr, RpcError::ParseError, std::string("the message is not JSON: ") + e.what());
            return false;
        }
        if (message.is_array()) {
            // Batches are not part of the protocol the server speaks.
            Fail(nullptr, RpcError::InvalidRequest, "batches are not supported");
            return false;
        }
        // Replies to the server's own client/registerCapability request end up here and are
        // dropped without an answer.
        if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
            // A response to a request of ours, or nothing usable.
            if (message.is_object() && message.contains("id") &&
                (message.contains("result") || message.contains("error")))
                return false;
            Fail(message.is_object() && message.contains("id") ? message["id"] : Json(nullptr),
                 RpcError::InvalidRequest, "a message without a method");
            return false;
        }
        const std::string method = message["method"].get<std::string>();
        // An id is what makes a message a request. The handlers around Dispatch answer errors only
        // for requests; a notification that fails is dropped in silence.
        const bool request = message.contains("id");
        Json id = request ? message["id"] : Json(nullptr);
        if (request && !id.is_string() && !id.is_number_integer()) {
            Fail(nullptr, RpcError::InvalidRequest, "an id must be a number or a string");
            return false;
        }
        const Json params = message.contains("params") ? message["params"] : Json::object();
        try {
            return Dispatch(method, request, id, params);
        } catch (const RequestError& e) {
            if (request) Fail(id, e.code, e.message);
        } catch (const Json::exception& e) {
            if (request) Fail(id, RpcError::InvalidParams, std::string("invalid parameters: ") + e.what());
        } catch (const std::exception& e) {
            if (request) Fail(id, RpcError::InternalError, e.what());
        }
        return false;
    }

    // The order of the tests is the life cycle of a session: exit works at any time, while before
    // initialize and after shutdown other requests fail and notifications are dropped. The
    // handlers whose result is returned here all give false, so only exit ends the server.
    bool Dispatch(const std::string& method, bool request, const Json& id, const Json& params) {
        if (method == "exit") return true;
        if (method == "initialize") {
            if (!request) return false;
            if (initialized_) throw RequestError{RpcError::InvalidRequest, "initialize was sent twice"};
            Reply(id, Initialize(params));
            // Set after the call, so that an initialize with bad parameters can be sent again.
            initialized_ = true;
            return false;
        }
        if (!initialized_) {
            if (request) throw RequestError{RpcError::ServerNotInitialized, "initialize must come first"};
            return false;
        }
        if (shutdown_) {
            if (request) throw RequestError{RpcError::InvalidRequest, "the server is shutting down"};
            return false;
        }
        if (method == "shutdown") {
            shutdown_ = true;
            StopAnalysis();
            Reply(id, nullptr);
            return false;
        }
        if (method == "initialized") return Initialized(), false;
        if (method == "textDocument/didOpen") return DidOpen(params);
        if (method == "textDocument/didChange") return DidChange(params);
        if (method == "textDocument/didSave") return Changed(), false;
        if (method == "textDocument/didClose") return DidClose(params);
        if (method == "workspace/didChangeWatchedFiles") return WatchedFiles(params);
        if (method == "workspace/didChangeConfiguration") return Changed(), false;
        if (method == "$/cancelRequest") return CancelRequest(params);
        if (method == "$/setTrace" || method == "$/logTrace") return false;
        if (const FeatureRow* feature = FeatureOf(method)) {
            if (!request) return false;
            if (!params.is_object()) throw RequestError{RpcError::InvalidParams, "params must be an object"};
            // Answered at once when the last analysis is current; otherwise it stays in pending_
            // until a run has finished.
            pending_.push_back({id, feature, params});
            AnswerPending();
            return false;
        }
        if (request) throw RequestError{RpcError::MethodNotFound, "unknown method " + method};
        return false;
    }

    Json Initialize(const Json& params) {
        if (!params.is_object()) throw RequestError{RpcError::InvalidParams, "params must be an object"};
        // UTF-16 is the protocol's default; UTF-8 is taken when the client offers it. The choice
        // must be the one told in positionEncoding below, because ApplyChange and the queries are
        // given it to read positions by.
        encoding_ = PositionEncoding::Utf16;
        const Json* offered = nullptr;
        if (params.contains("capabilities") && params["capabilities"].is_object()) {
            const Json& caps = params["capabilities"];
            if (caps.contains("general") && caps["general"].is_object() &&
                caps["general"].contains("positionEncodings"))
                offered = &caps["general"]["positionEncodings"];
        }
        if (offered && offered->is_array())
            for (const Json& e : *offered)
                if (e == "utf-8") encoding_ = PositionEncoding::Utf8;
        watchFiles_ = false;
        if (params.contains("capabilities") && params["capabilities"].is_object()) {
            const Json& caps = params["capabilities"];
            if (caps.contains("workspace") && caps["workspace"].is_object()) {
                const Json& ws = caps["workspace"];
                if (ws.contains("didChangeWatchedFiles") && ws["didChangeWatchedFiles"].is_object()) {
                    const Json& watched = ws["didChangeWatchedFiles"];
                    watchFiles_ = watched.contains("dynamicRegistration") && watched["dynamicRegistration"] == true;
                }
            }
        }
        std::string root;
        if (params.contains("rootUri") && params["rootUri"].is_string())
            root = PathOfUri(params["rootUri"].get<std::string>());
        if (root.empty() && params.contains("workspaceFolders") && params["workspaceFolders"].is_array() &&
            !params["workspaceFolders"].empty() && params["workspaceFolders"][0].is_object() &&
            params["workspaceFolders"][0].contains("uri") && params["workspaceFolders"][0]["uri"].is_string())
            root = PathOfUri(params["workspaceFolders"][0]["uri"].get<std::string>());
        if (root.empty() && params.contains("rootPath") && params["rootPath"].is_string())
            root = params["rootPath"].get<std::string>();
        // The runs see the names the command line would see when started in the project's folder.
        if (!root.empty()) {
            std::error_code entered;
            // This changes the folder of the whole process, and relative names are resolved
            // against it from here on. When it fails, the old folder stays and becomes the root.
            std::filesystem::current_path(root, entered);
            if (entered) log_ << "koble --lsp: cannot enter " << root << '\n';
        }
        // Comes after the change of folder and before ReadProject, which builds the project file's
        // path from it.
        root_ = OverlayFileSystem::Absolute(".");
        ReadProject();

        // A change value of 2 asks for incremental changes, which DidChange applies by their
        // ranges.
        Json sync = {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}};
        Json caps = {
            {"positionEncoding", encoding_ == PositionEncoding::Utf8 ? "utf-8" : "utf-16"},
            {"textDocumentSync", sync},
            {"definitionProvider", true},
            {"referencesProvider", true},
            {"documentHighlightProvider", true},
            {"documentSymbolProvider", true},
            {"workspaceSymbolProvider", true},
            {"documentLinkProvider", {{"resolveProvider", false}}},
            {"renameProvider", {{"prepareProvider", true}}},
            {"hoverProvider", true},
            {"completionProvider", {{"triggerCharacters", Json::array({".", " ", "\"", "/"})}}},
            {"inlayHintProvider", true},
            {"semanticTokensProvider", {{"legend", SemanticTokenLegend()}, {"full", true}, {"range", false}}},
        };
        return Json{{"capabilities", caps}, {"serverInfo", {{"name", "koble"}}}};
    }

    // The client is asked to tell of changes to the files a run may read
    // that are not open: sources, included files and the project file.
    void Initialized() {
        if (!watchFiles_) return;
        Json watchers = Json::array();
        for (const char* pattern : kWatchedFiles) watchers.push_back({{"globPattern", pattern}});
        Send(Json{{"jsonrpc", "2.0"},
                  {"id", "koble-watch-files"},
                  {"method", "client/registerCapability"},
                  {"params",
                   {{"registrations", Json::array({{{"id", "koble-watch-files"},
                                                    {"method", "workspace/didChangeWatchedFiles"},
                                                    {"registerOptions", {{"watchers", watchers}}}}})}}}});
    }

    void ReadProject() {
        // Reset first, so that a project file that was deleted leaves the default settings and not
        // the old ones.
        settings_ = ProjectSettings{};
        const std::string file = root_ + "/" + kProjectFileName;
        std::ifstream in(file, std::ios::binary);
        if (!in) return;
        std::ostringstream text;
        text << in.rdbuf();
        settings_ = ReadProjectSettings(text.str(), root_);
        // Shown as well as logged, as the command line shows its warnings.
        for (const std::string& problem : settings_.problems) {
            const std::string text = std::string(kProjectFileName) + ": " + problem;
            Notify("window/logMessage", {{"type", 2}, {"message", text}});
            Notify("window/showMessage", {{"type", 2}, {"message", text}});
        }
    }

    // Also vouches for params["textDocument"]: DidOpen and DidChange index into it without a test
    // of their own, so they must call this first.
    static std::string DocumentUri(const Json& params) {
        if (!params.is_object() || !params.contains("textDocument") || !params["textDocument"].is_object() ||
            !params["textDocument"].contains("uri") || !params["textDocument"]["uri"].is_string())
            throw RequestError{RpcError::InvalidParams, "textDocument.uri is missing"};
        return params["textDocument"]["uri"].get<std::string>();
    }

    bool DidOpen(const Json& params) {
        const std::string uri = DocumentUri(params);
        const Json& doc = params["textDocument"];
        if (!doc.contains("text") || !doc["text"].is_string()) return false;
        const std::string path = PathOfUri(uri);
        if (path.empty()) return false;  // not a local file: nothing to assemble
        Document d;
        d.uri = uri;
        // Absolute, as the paths in ProgramFacts are, so that the two can be compared.
        d.path = OverlayFileSystem::Absolute(path);
        d.languageId = doc.value("languageId", "");
        d.version =
            doc.contains("version") && doc["version"].is_number_integer() ? doc["version"].get<std::int64_t>() : 0;
        // The string is never altered in place. A change puts a new one in its stead, so the
        // worker can go on reading the one it shares.
        d.text = std::make_shared<const std::string>(doc["text"].get<std::string>());
        documents_[uri] = std::move(d);
        Changed();
        return false;
    }

    bool DidChange(const Json& params) {
        const std::string uri = DocumentUri(params);
        const auto it = documents_.find(uri);
        if (it == documents_.end() || !params.contains("contentChanges") || !params["contentChanges"].is_array())
            return false;
        std::string text = *it->second.text;
        // The changes build on each other: the range of the second counts in the text the first
        // has left.
        for (const Json& c : params["contentChanges"]) {
            if (!c.is_object() || !c.contains("text") || !c["text"].is_string()) continue;
            TextChange change;
            change.text = c["text"].get<std::string>();
            if (c.contains("range") && c["range"].is_object()) {
                const Json& r = c["range"];
                change.whole = false;
                // at() throws when a field is missing. The kept document is then untouched, since
                // text is still a copy.
                change.startLine = r.at("start").at("line").get<std::uint32_t>();
                change.startCharacter = r.at("start").at("character").get<std::uint32_t>();
                change.endLine = r.at("end").at("line").get<std::uint32_t>();
                change.endCharacter = r.at("end").at("character").get<std::uint32_t>();
            }
            if (!ApplyChange(text, change, encoding_)) {
                Notify("window/logMessage",
                       {{"type", 1}, {"message", "a change outside the document " + uri + " was ignored"}});
            }
        }
        it->second.text = std::make_shared<const std::string>(std::move(text));
        if (params["textDocument"].contains("version") && params["textDocument"]["version"].is_number_integer())
            it->second.version = params["textDocument"]["version"].get<std::int64_t>();
        Changed();
        return false;
    }

    bool DidClose(const Json& params) {
        documents_.erase(DocumentUri(params));
        Changed();
        return false;
    }

    bool WatchedFiles(const Json& params) {
        if (params.is_object() && params.contains("changes") && params["changes"].is_array())
            for (const Json& c : params["changes"])
                if (c.is_object() && c.contains("uri") && c["uri"].is_string() &&
                    PathOfUri(c["uri"].get<std::string>()) == root_ + "/" + kProjectFileName)
                    ReadProject();
        // A watched file may be one the programs read, so a run follows whatever the list holds;
        // only koble.toml is read again here.
        Changed();
        return false;
    }

    bool CancelRequest(const Json& params) {
        if (!params.is_object() || !params.contains("id")) return false;
        // Only waiting requests can be cancelled. One that was answered has left pending_, and its
        // cancellation finds nothing.
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->id != params["id"]) continue;
            Fail(it->id, RpcError::RequestCancelled, "cancelled");
            pending_.erase(it);
            break;
        }
        return false;
    }

    // Something the runs read changed: a run begins once the changes stop for a moment.
    void Changed() {
        dirty_ = true;
        lastChange_ = Clock::now();
        ++changeCount_;
        // A run under way works on old texts: it is stopped and begun again.
        if (running_) cancel_->store(true);
    }

    // The main sources: the project's, else each open document no other open one reads.
    std::vector<std::string> MainSources() const {
        if (!settings_.main.empty()) return {OverlayFileSystem::Absolute(settings_.main)};
        std::vector<std::string> open;
        for (const auto& [uri, d] : documents_) open.push_back(d.path);
        std::vector<std::string> mains;
        for (const std::string& path : open) {
            bool included = false;
            // Goes by the last analysis, so before the first one each open document is a main
            // source. With game.asm and an inc.asm it includes both open, the first run assembles
            // both and the next only game.asm; once game.asm is closed, inc.asm is a main source
            // again.
            if (last_)
                for (const ProgramFacts& program : last_->programs)
                    if (program.mainPath != path && program.FileIndex(path) >= 0 &&
                        std::find(open.begin(), open.end(), program.mainPath) != open.end())
                        included = true;
            if (!included) mains.push_back(path);
        }
        return mains;
    }

    // Called only with no run under way. Everything the worker needs is copied or lent here, so
    // that it never touches the Server itself.
    void StartAnalysis() {
        dirty_ = false;
        // Assigning to a thread that is still joinable ends the process.
        if (worker_.joinable()) worker_.join();
        DocumentTexts texts;
        // The number joins the document's version with the count of changes: version 7 and
        // changeCount_ 1234 give 7 * 1000 + 234 = 7234, and one more change gives 7235 even if the
        // version stays.
        for (const auto& [uri, d] : documents_)
            texts.byPath[d.path] = {d.text, d.version * 1000 + static_cast<std::int64_t>(changeCount_ % 1000)};
        std::vector<std::tuple<std::vector<std::string>, std::string, LastRun*>> programs;
        const std::vector<std::string> mains = MainSources();
        // What programs no longer assembled left is let go.
        for (auto it = lastRuns_.begin(); it != lastRuns_.end();)
            it = std::find(mains.begin(), mains.end(), it->first) == mains.end() ? lastRuns_.erase(it) : std::next(it);
        for (const std::string& main : mains) {
            // Root "/w" and main "/w/src/a.asm" give the name "src/a.asm"; a source elsewhere
            // keeps its absolute path.
            std::string name = main;
            // Inside the project's folder the source is named as the command line there would name it.
            if (name.rfind(root_ + "/", 0) == 0) name = name.substr(root_.size() + 1);
            // Made here, never while a run may use them.
            std::unique_ptr<LastRun>& last = lastRuns_[main];
            if (!last) last = std::make_unique<LastRun>();
            // The worker gets a plain pointer. The map owns the object through a unique_ptr, and
            // entries are erased only above, before a worker starts, so it stays good for the
            // whole run.
            programs.emplace_back(ProgramParameters(settings_, name), main, last.get());
        }
        running_ = true;
        const std::uint64_t generation = ++generation_;
        // Each run has a flag of its own: one set for an earlier run cannot stop this one.
        cancel_ = std::make_shared<std::atomic<bool>>(false);
        std::shared_ptr<std::atomic<bool>> cancel = cancel_;
        std::shared_ptr<EventQueue> queue = queue_;
        worker_ = std::thread(
            [texts = std::move(texts), programs = std::move(programs), cancel, queue, generation]() mutable {
                auto analysis = std::make_shared<Analysis>();
                analysis->texts = texts;
                bool cancelled = false;
                for (const auto& [args, main, last] : programs) {
                    // Each program gets its own file system over the same snapshot, so all of them
                    // see the same documents.
                    OverlayFileSystem files(texts);
                    std::optional<ProgramFacts> facts;
                    // An exception leaving the thread's function would end the process. It becomes
                    // a diagnostic on the main source instead, and the other programs are still
                    // assembled.
                    try {
                        facts = AssembleProgram(args, main, files, *cancel, last);
                    } catch (const std::exception& e) {
                        ProgramFacts failed;
                        failed.mainPath = main;
                        failed.status = 2;
                        DiagnosticFact d;
                        d.path = main;
                        d.line = 0;
                        d.message = std::string("internal error: ") + e.what();
                        d.code = "internal";
                        failed.diagnostics.push_back(std::move(d));
                        facts = std::move(failed);
                    }
                    if (!facts) {
                        cancelled = true;
                        break;
                    }
                    analysis->programs.push_back(std::move(*facts));
                }
                if (!cancelled) analysis->Index();
                // Sent for a cancelled run too: Finished needs the event to clear running_, and
                // without that Serve would set no deadline for the next run.
                Event done;
                done.kind = Event::AnalysisDone;
                done.generation = generation;
                if (!cancelled) done.result = std::move(analysis);
                queue->Push(std::move(done));
            });
    }

    // Blocks until the worker has seen the flag or is done, which may take until its next hook. It
    // can be called twice, or before any run.
    void StopAnalysis() {
        if (cancel_) cancel_->store(true);
        if (worker_.joinable()) worker_.join();
        running_ = false;
    }

    void Finished(const Event& e) {
        // An event of an earlier run must not clear running_ for the current one.
        if (e.generation != generation_) return;
        running_ = false;
        if (worker_.joinable()) worker_.join();
        // Cancelled, or done before it saw that the texts changed meanwhile:
        // what it found is of texts that are gone, and the next run is on its way.
        if (!e.result || dirty_) return;
        last_ = e.result;
        Publish();
        AnswerPending();
    }

    // Sends diagnostics for the files that have them, for open documents even when the list is
    // empty, and for files whose earlier list must be taken back. The client keeps a list until
    // another for that file replaces it.
    void Publish() {
        const Query q{*last_, encoding_};
        std::set<std::string> files;
        for (const std::string& f : DiagnosedFiles(*last_)) files.insert(f);
        for (const auto& [uri, d] : documents_) files.insert(d.path);
        std::set<std::string> nowWithDiagnostics;
        for (const std::string& path : files) {
            std::size_t count = 0;
            const std::string list = DiagnosticsText(q, path, count);
            const bool any = count > 0;
            if (!any && !published_.count(path) && !IsOpen(path)) continue;
            if (any) nowWithDiagnostics.insert(path);
            // The message as Notify would write it, the list as it is.
            std::string message =
                R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"diagnostics":)";
            message += list;
            message += R"(,"uri":)";
            message += Json(UriOf(path)).dump(-1, ' ', false, Json::error_handler_t::replace);
            message += "}}";
            writer_.Send(message);
        }
        // Files that had diagnostics and are no longer read by any program.
        for (const std::string& path : published_)
            if (!files.count(path))
                Notify("textDocument/publishDiagnostics", {{"uri", UriOf(path)}, {"diagnostics", Json::array()}});
        published_ = std::move(nowWithDiagnostics);
    }

    bool IsOpen(const std::string& path) const {
        for (const auto& [uri, d] : documents_)
            if (d.path == path) return true;
        return false;
    }
    // An open document goes by the client's own spelling of its URI; one built from the path could
    // be escaped differently and be taken for another file.
    std::string UriOf(const std::string& path) const {
        for (const auto& [uri, d] : documents_)
            if (d.path == path) return uri;
        return UriOfPath(path);
    }

    void AnswerPending() {
        // Positions from an analysis of older texts would not fit the editor's, so the requests
        // stay in pending_ while a change or a run is outstanding. With no document open and no
        // run so far, an empty Analysis serves.
        if (dirty_ || running_ || !last_) {
            // Without any document there is nothing to wait for.
            if (!(documents_.empty() && !running_ && !dirty_)) return;
            if (!last_) last_ = std::make_shared<Analysis>();
        }
        const Query q{*last_, encoding_};
        // The list is taken over before the answers go out; clear() is there because the content
        // of a moved-from vector is not specified.
        std::vector<PendingRequest> waiting = std::move(pending_);
        pending_.clear();
        // Each request is called in a try block of its own, so one that fails gets an error and
        // the rest are still answered.
        for (const PendingRequest& r : waiting) {
            try {
                Reply(r.id, r.feature->call(q, r.params));
            } catch (const RequestError& e) {
                Fail(r.id, e.code, e.message);
            } catch (const Json::exception& e) {
                Fail(r.id, RpcError::InvalidParams, std::string("invalid parameters: ") + e.what());
            } catch (const std::exception& e) {
                Fail(r.id, RpcError::InternalError, e.what());
            }
        }
    }

    // A request kept until an analysis is current. feature points into the static table kFeatures,
    // so it needs no owner.
    struct PendingRequest {
        Json id;
        const FeatureRow* feature;
        Json params;
    };

    ServerOptions options_;
    std::ostream& log_;
    MessageWriter writer_;
    // Shared, because the detached reader may still hold it after the Server is gone.
    std::shared_ptr<EventQueue> queue_ = std::make_shared<EventQueue>();
    bool initialized_ = false;
    bool shutdown_ = false;
    PositionEncoding encoding_ = PositionEncoding::Utf16;
    bool watchFiles_ = false;  // the client registers file watchers when asked
    std::string root_;
    ProjectSettings settings_;
    std::map<std::string, Document> documents_;  // by URI
    // Set by Changed and cleared by StartAnalysis: there are changes no run has taken up.
    bool dirty_ = false;
    // True from StartAnalysis until Finished or StopAnalysis, so a worker that is done still
    // counts until its event is handled.
    bool running_ = false;
    Clock::time_point lastChange_;
    std::uint64_t changeCount_ = 0;
    std::uint64_t generation_ = 0;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::thread worker_;
    // The last complete analysis, null before there is one. MainSources goes on using it while
    // newer texts wait for their run.
    std::shared_ptr<Analysis> last_;
    // Per main source, what its last run left (used by the run under way alone).
    std::map<std::string, std::unique_ptr<LastRun>> lastRuns_;
    // Paths whose last published list was not empty; the client still shows them.
    std::set<std::string> published_;
    std::vector<PendingRequest> pending_;
};

}  // namespace

int RunLanguageServer(const ServerOptions& options, std::ostream& log) {
    Server server(options, log);
    return server.Serve();
}

}  // namespace koble
