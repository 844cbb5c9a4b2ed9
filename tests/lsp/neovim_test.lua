-- SPDX-License-Identifier: MIT
-- The language server under Neovim's own LSP client (headless): open a
-- multi-file project, edit the included file without saving, see the
-- diagnostic move, then ask for hover, definition, references and rename.
-- Run: KOBLE=... PROJECT=... nvim --headless -u NONE -i NONE -n -c "luafile neovim_test.lua"
local koble = os.getenv("KOBLE")
local root = os.getenv("PROJECT")
local failures = 0

local function check(ok, what)
  if not ok then
    failures = failures + 1
    io.stderr:write("FAIL: " .. what .. "\n")
  end
end

local function finish()
  if failures == 0 then io.stderr:write("all checks passed\n") end
  vim.cmd((failures == 0 and "qa!" or "cq!"))
end

local diagnostics = {}
local client_id = vim.lsp.start_client({
  name = "koble",
  cmd = { koble, "--lsp" },
  root_dir = root,
  handlers = {
    ["textDocument/publishDiagnostics"] = function(_, result)
      diagnostics[result.uri] = result.diagnostics
    end,
  },
})
check(client_id ~= nil, "the server starts")

local function open(path)
  vim.cmd("edit " .. path)
  local buf = vim.api.nvim_get_current_buf()
  vim.lsp.buf_attach_client(buf, client_id)
  return buf
end

local main_buf = open(root .. "/main.asm")
local main_uri = vim.uri_from_bufnr(main_buf)
check(vim.wait(20000, function() return diagnostics[main_uri] ~= nil end), "diagnostics arrive for main.asm")
check(diagnostics[main_uri] and #diagnostics[main_uri] == 0, "main.asm assembles cleanly")

local defs_buf = open(root .. "/inc/defs.inc")
local defs_uri = vim.uri_from_bufnr(defs_buf)

-- An unsaved change in the included file: SCORE is renamed there only.
diagnostics[main_uri] = nil
vim.api.nvim_buf_set_lines(defs_buf, 2, 3, false, { "SCORX   = $0010" })
check(vim.wait(20000, function()
  local d = diagnostics[main_uri]
  return d ~= nil and #d == 1
end), "the edit gives main.asm one diagnostic")
local d = (diagnostics[main_uri] or {})[1]
check(d and d.range.start.line == 12 and d.range.start.character == 12 and d.range["end"].character == 17
  and d.code == "undefined-symbol", "it covers SCORE on line 13: " .. vim.inspect(d))
check(vim.bo[defs_buf].modified, "the included file is still unsaved")

-- Back as it was: the diagnostic goes.
diagnostics[main_uri] = nil
vim.api.nvim_buf_set_lines(defs_buf, 2, 3, false, { "SCORE   = $0010" })
check(vim.wait(20000, function()
  local d2 = diagnostics[main_uri]
  return d2 ~= nil and #d2 == 0
end), "undoing the edit clears the diagnostic")

local function request(buf, method, line, character, extra)
  local params = { textDocument = { uri = vim.uri_from_bufnr(buf) }, position = { line = line, character = character } }
  for k, v in pairs(extra or {}) do params[k] = v end
  local answers = vim.lsp.buf_request_sync(buf, method, params, 20000) or {}
  local answer = answers[client_id] or {}
  return answer.result, answer.error
end

local hover = request(main_buf, "textDocument/hover", 9, 13)
local text = hover and hover.contents and hover.contents.value or ""
check(text:find("$00:8015", 1, true) and text:find("bank $00", 1, true), "hover on INIT: " .. text)
hover = request(main_buf, "textDocument/hover", 5, 9)
text = hover and hover.contents and hover.contents.value or ""
check(text:find("C2 30", 1, true) and text:find("a16 i16", 1, true), "hover on REP #$30: " .. text)

local def = request(main_buf, "textDocument/definition", 4, 14)
check(def and def.uri == defs_uri and def.range.start.line == 1, "SPEED is defined in defs.inc: " .. vim.inspect(def))

local refs = request(defs_buf, "textDocument/references", 2, 1, { context = { includeDeclaration = true } }) or {}
local places = {}
for _, r in ipairs(refs) do places[#places + 1] = r.uri:match("[^/]*$") .. ":" .. r.range.start.line end
table.sort(places)
check(table.concat(places, " ") == "defs.inc:2 main.asm:12", "references of SCORE: " .. table.concat(places, " "))

local edit = request(main_buf, "textDocument/rename", 12, 13, { newName = "POINTS" })
check(edit ~= nil, "rename answers")
if edit then
  vim.lsp.util.apply_workspace_edit(edit, "utf-16")
  check(vim.api.nvim_buf_get_lines(main_buf, 12, 13, false)[1] == "INIT    LDA POINTS", "main.asm renamed")
  check(vim.api.nvim_buf_get_lines(defs_buf, 2, 3, false)[1] == "POINTS   = $0010", "defs.inc renamed")
  diagnostics[main_uri] = nil
  check(vim.wait(20000, function()
    local d3 = diagnostics[main_uri]
    return d3 ~= nil and #d3 == 0
  end), "the renamed program assembles cleanly")
end

local hints = vim.lsp.buf_request_sync(main_buf, "textDocument/inlayHint", {
  textDocument = { uri = main_uri },
  range = { start = { line = 0, character = 0 }, ["end"] = { line = 14, character = 0 } },
}, 20000) or {}
local labels = {}
for _, h in ipairs((hints[client_id] or {}).result or {}) do labels[h.label] = true end
check(labels["$00:8000"] and labels["2 bytes · a16 i16"], "inlay hints: " .. vim.inspect(vim.tbl_keys(labels)))

vim.lsp.stop_client(client_id)
finish()
