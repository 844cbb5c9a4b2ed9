// The answers of the language server's requests, worked out from one
// finished analysis. Each throws RequestError for what the request got wrong
// (a position outside the document, a document nobody knows).
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "lsp/documents.h"
#include "lsp/workspace.h"

namespace koble {

using Json = nlohmann::json;

struct RequestError {
    int code;
    std::string message;
};

// JSON-RPC and LSP error codes.
namespace RpcError {
inline constexpr int ParseError = -32700;
inline constexpr int InvalidRequest = -32600;
inline constexpr int MethodNotFound = -32601;
inline constexpr int InvalidParams = -32602;
inline constexpr int InternalError = -32603;
inline constexpr int ServerNotInitialized = -32002;
inline constexpr int RequestFailed = -32803;
inline constexpr int ServerCancelled = -32802;
inline constexpr int RequestCancelled = -32800;
}  // namespace RpcError

struct Query {
    const Analysis& analysis;
    PositionEncoding encoding;
};

// The files diagnostics are given for, and each file's diagnostics as the
// text of a JSON array (count: how many it holds).
std::vector<std::string> DiagnosedFiles(const Analysis& analysis);
std::string DiagnosticsText(const Query& q, const std::string& path, std::size_t& count);

Json Definition(const Query& q, const Json& params);
Json References(const Query& q, const Json& params);
Json DocumentHighlight(const Query& q, const Json& params);
Json DocumentSymbols(const Query& q, const Json& params);
Json WorkspaceSymbols(const Query& q, const Json& params);
Json DocumentLinks(const Query& q, const Json& params);
Json PrepareRename(const Query& q, const Json& params);
Json Rename(const Query& q, const Json& params);
Json Hover(const Query& q, const Json& params);
Json Completion(const Query& q, const Json& params);
Json InlayHints(const Query& q, const Json& params);
Json SemanticTokens(const Query& q, const Json& params);

// The legend of the semantic tokens.
Json SemanticTokenLegend();

}  // namespace koble
