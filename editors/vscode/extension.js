// SPDX-License-Identifier: MIT
// Starts `koble --lsp` for the koble documents of the workspace.
const vscode = require("vscode");
const { LanguageClient } = require("vscode-languageclient/node");

let client;

function activate(context) {
  const command = vscode.workspace.getConfiguration("koble").get("path", "koble");
  const server = { command, args: ["--lsp"] };
  client = new LanguageClient("koble", "koble", server, {
    documentSelector: [{ scheme: "file", language: "koble" }],
    synchronize: { fileEvents: vscode.workspace.createFileSystemWatcher("**/{*.asm,*.inc,*.s,*.bin,koble.toml}") },
  });
  context.subscriptions.push(client);
  client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
