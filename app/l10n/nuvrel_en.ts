<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>AppLocalizations</name>
    <message><source>Unknown error</source><translation>Unknown error</translation></message>
    <message><source>Something went wrong in the app — please try again</source><translation>Something went wrong in the app — please try again</translation></message>
    <message><source>Connection failed — check the address, port and network</source><translation>Connection failed — check the address, port and network</translation></message>
    <message><source>The connection was cancelled.</source><translation>The connection was cancelled.</translation></message>
    <message><source>The connection to the server was closed.</source><translation>The connection to the server was closed.</translation></message>
    <message><source>The SSH handshake with the server failed. Check the address and port.</source><translation>The SSH handshake with the server failed. Check the address and port.</translation></message>
    <message><source>The connection broke off during login.</source><translation>The connection broke off during login.</translation></message>
    <message><source>Login to the server failed.</source><translation>Login to the server failed.</translation></message>
    <message><source>The server refused to open a channel.</source><translation>The server refused to open a channel.</translation></message>
    <message><source>The server refused the port forward.</source><translation>The server refused the port forward.</translation></message>
    <message><source>The server gave an answer the app cannot use.</source><translation>The server gave an answer the app cannot use.</translation></message>
    <message><source>The connection could not be set up on this computer (%1).</source><translation>The connection could not be set up on this computer (%1).</translation></message>
    <message><source>The agent on the server did not answer.</source><translation>The agent on the server did not answer.</translation></message>
    <message><source>The agent on the server gave an answer the app cannot read (%1) — update the nuvrel-ssh agent.</source><translation>The agent on the server gave an answer the app cannot read (%1) — update the nuvrel-ssh agent.</translation></message>
    <message><source>The device key failed: %1</source><translation>The device key failed: %1</translation></message>
    <message><source>The app lock failed: %1</source><translation>The app lock failed: %1</translation></message>
    <message><source>The server has no address — add one in the server's settings</source><translation>The server has no address — add one in the server's settings</translation></message>
    <message><source>The server doesn't respond — check the address, port and network</source><translation>The server doesn't respond — check the address, port and network</translation></message>
    <message><source>Can't reach the server — check the address, port and network</source><translation>Can't reach the server — check the address, port and network</translation></message>
    <message><source>The server did not finish the SSH handshake in time. Check the address and port.</source><translation>The server did not finish the SSH handshake in time. Check the address and port.</translation></message>
    <message><source>Server key not trusted — connection cancelled.</source><translation>Server key not trusted — connection cancelled.</translation></message>
    <message><source>The server key has changed! Expected %1, got %2. Connection stopped — this may be a man-in-the-middle attack.</source><translation>The server key has changed! Expected %1, got %2. Connection stopped — this may be a man-in-the-middle attack.</translation></message>
    <message><source>The server rejected the login for this user. Check that the account may log in over SSH (AllowUsers, PermitRootLogin) — or pair again as a regular user.</source><translation>The server rejected the login for this user. Check that the account may log in over SSH (AllowUsers, PermitRootLogin) — or pair again as a regular user.</translation></message>
    <message><source>This is not a Nuvrel SSH pairing code</source><translation>This is not a Nuvrel SSH pairing code</translation></message>
    <message><source>Unsupported code version — update the app</source><translation>Unsupported code version — update the app</translation></message>
    <message><source>The pairing code is damaged — run “nuvrel-ssh” on the server again</source><translation>The pairing code is damaged — run “nuvrel-ssh” on the server again</translation></message>
    <message><source>The pairing code has expired — run “nuvrel-ssh” on the server again and scan the new one</source><translation>The pairing code has expired — run “nuvrel-ssh” on the server again and scan the new one</translation></message>
    <message><source>This pairing code was already used — generate a new one on the server</source><translation>This pairing code was already used — generate a new one on the server</translation></message>
    <message><source>The server could not store the device key (permissions of ~/.ssh?)</source><translation>The server could not store the device key (permissions of ~/.ssh?)</translation></message>
    <message><source>the server rejected pairing (%1)</source><translation>the server rejected pairing (%1)</translation></message>
    <message><source>unexpected server response — update the nuvrel-ssh agent</source><translation>unexpected server response — update the nuvrel-ssh agent</translation></message>
    <message><source>This needs agent 0.1.25 or newer on the server (nuvrel-ssh update).</source><translation>This needs agent 0.1.25 or newer on the server (nuvrel-ssh update).</translation></message>
    <message><source>Unsupported key file: %1</source><translation>Unsupported key file: %1</translation></message>
    <message><source>Wrong passphrase</source><translation>Wrong passphrase</translation></message>
    <message><source>Passphrase required</source><translation>Passphrase required</translation></message>
    <message><source>The secrets file %1 cannot be read (%2). It was left as it is.</source><translation>The secrets file %1 cannot be read (%2). It was left as it is.</translation></message>
    <message><source>The secrets file %1 is damaged. It was left as it is.</source><translation>The secrets file %1 is damaged. It was left as it is.</translation></message>
    <message><source>The secrets file %1 cannot be written (%2).</source><translation>The secrets file %1 cannot be written (%2).</translation></message>
    <message><source>The stored secret “%1” is damaged.</source><translation>The stored secret “%1” is damaged.</translation></message>
    <message><source>The system's credential storage failed: %1</source><translation>The system's credential storage failed: %1</translation></message>
    <message><source>The hardware key failed: %1</source><translation>The hardware key failed: %1</translation></message>
    <message><source>Diagnostic log</source><translation>Diagnostic log</translation></message>
    <message><source>Should the app send a diagnostic log to your server running the agent?</source><translation>Should the app send a diagnostic log to your server running the agent?</translation></message>
    <message><source>What it contains: connection events (connect, disconnect, resume), errors, timings and character counts. Never terminal content, passwords, keys or typed text.</source><translation>What it contains: connection events (connect, disconnect, resume), errors, timings and character counts. Never terminal content, passwords, keys or typed text.</translation></message>
    <message><source>Where it goes: only to your server, into ~/.local/state/nuvrel-ssh/app.log. It is never sent to us or anyone else.</source><translation>Where it goes: only to your server, into ~/.local/state/nuvrel-ssh/app.log. It is never sent to us or anyone else.</translation></message>
    <message><source>Why: when something breaks, you can look at the file or attach it to a support request.</source><translation>Why: when something breaks, you can look at the file or attach it to a support request.</translation></message>
    <message><source>You can change this any time: Settings → Diagnostics.</source><translation>You can change this any time: Settings → Diagnostics.</translation></message>
    <message><source>Don't send</source><translation>Don't send</translation></message>
    <message><source>Turn on</source><translation>Turn on</translation></message>
    <message><source>Diagnostics</source><translation>Diagnostics</translation></message>
    <message><source>Copy</source><translation>Copy</translation></message>
    <message><source>Send diagnostic log to my server</source><translation>Send diagnostic log to my server</translation></message>
    <message><source>Saved by the agent in ~/.local/state/nuvrel-ssh/app.log. Contains only events (connects, errors, key counts) — never terminal content, passwords or typed text.</source><translation>Saved by the agent in ~/.local/state/nuvrel-ssh/app.log. Contains only events (connects, errors, key counts) — never terminal content, passwords or typed text.</translation></message>
    <message numerus="yes"><source>Delete %n items?</source><translation><numerusform>Delete %n items?</numerusform><numerusform>Delete %n items?</numerusform></translation></message>
    <message numerus="yes"><source>“%1” can open %n servers.</source><translation><numerusform>“%1” can open %n server.</numerusform><numerusform>“%1” can open %n servers.</numerusform></translation></message>
    <message numerus="yes"><source>Sent %n servers to %1.</source><translation><numerusform>Sent %n server to %1.</numerusform><numerusform>Sent %n servers to %1.</numerusform></translation></message>
    <message numerus="yes"><source>Added %n servers from %1</source><translation><numerusform>Added %n server from %1</numerusform><numerusform>Added %n servers from %1</numerusform></translation></message>
    <message><source>Cancel</source><translation>Cancel</translation></message>
    <message><source>Save</source><translation>Save</translation></message>
    <message><source>OK</source><translation>OK</translation></message>
    <message><source>Back</source><translation>Back</translation></message>
    <message><source>Add server</source><translation>Add server</translation></message>
    <message><source>Search servers</source><translation>Search servers</translation></message>
    <message><source>No server matches “%1”</source><translation>No server matches “%1”</translation></message>
    <message><source>persistent sessions</source><translation>persistent sessions</translation></message>
    <message><source>Edit</source><translation>Edit</translation></message>
    <message><source>Delete</source><translation>Delete</translation></message>
    <message><source>Delete %1?</source><translation>Delete %1?</translation></message>
    <message><source>To revoke access on the server, run “nuvrel-ssh revoke”.</source><translation>To revoke access on the server, run “nuvrel-ssh revoke”.</translation></message>
    <message><source>No servers yet</source><translation>No servers yet</translation></message>
    <message><source>Install the nuvrel-ssh agent on your server, run “nuvrel-ssh” as your normal user and scan the QR code — or add a server manually, like in any SSH client.</source><translation>Install the nuvrel-ssh agent on your server, run “nuvrel-ssh” as your normal user and scan the QR code — or add a server manually, like in any SSH client.</translation></message>
    <message><source>Add manually</source><translation>Add manually</translation></message>
    <message><source>plain SSH, no agent</source><translation>plain SSH, no agent</translation></message>
    <message><source>Device public key</source><translation>Device public key</translation></message>
    <message><source>For servers without the agent, add it to ~/.ssh/authorized_keys:</source><translation>For servers without the agent, add it to ~/.ssh/authorized_keys:</translation></message>
    <message><source>Private key: %1</source><translation>Private key: %1</translation></message>
    <message><source>Copied</source><translation>Copied</translation></message>
    <message><source>Secure Enclave, cannot be exported</source><translation>Secure Enclave, cannot be exported</translation></message>
    <message><source>StrongBox security chip, cannot be exported</source><translation>StrongBox security chip, cannot be exported</translation></message>
    <message><source>secure hardware (TEE), cannot be exported</source><translation>secure hardware (TEE), cannot be exported</translation></message>
    <message><source>TPM security chip, cannot be exported</source><translation>TPM security chip, cannot be exported</translation></message>
    <message><source>encrypted system storage (no secure hardware on this device)</source><translation>encrypted system storage (no secure hardware on this device)</translation></message>
    <message><source>Edit server</source><translation>Edit server</translation></message>
    <message><source>New server</source><translation>New server</translation></message>
    <message><source>Name</source><translation>Name</translation></message>
    <message><source>Address (several, comma-separated)</source><translation>Address (several, comma-separated)</translation></message>
    <message><source>Enter an address</source><translation>Enter an address</translation></message>
    <message><source>Port</source><translation>Port</translation></message>
    <message><source>Port 1–65535</source><translation>Port 1–65535</translation></message>
    <message><source>User</source><translation>User</translation></message>
    <message><source>Enter a user</source><translation>Enter a user</translation></message>
    <message><source>Password</source><translation>Password</translation></message>
    <message><source>Device key</source><translation>Device key</translation></message>
    <message><source>Key file</source><translation>Key file</translation></message>
    <message><source>Leave empty to keep</source><translation>Leave empty to keep</translation></message>
    <message><source>Stored in this device's secure storage</source><translation>Stored in this device's secure storage</translation></message>
    <message><source>No imported key</source><translation>No imported key</translation></message>
    <message><source>Copy the public key with the key icon on the server list.</source><translation>Copy the public key with the key icon on the server list.</translation></message>
    <message><source>Through server (jump host)</source><translation>Through server (jump host)</translation></message>
    <message><source>Connects to the jump host first and reaches this server through it (ProxyJump). Both host keys are checked.</source><translation>Connects to the jump host first and reaches this server through it (ProxyJump). Both host keys are checked.</translation></message>
    <message><source>Directly</source><translation>Directly</translation></message>
    <message><source>Persistent sessions via nuvrel-ssh agent</source><translation>Persistent sessions via nuvrel-ssh agent</translation></message>
    <message><source>Requires the agent installed on the server</source><translation>Requires the agent installed on the server</translation></message>
    <message><source>Attach to tmux</source><translation>Attach to tmux</translation></message>
    <message><source>Keeps the session across disconnects without the agent (needs tmux)</source><translation>Keeps the session across disconnects without the agent (needs tmux)</translation></message>
    <message><source>Terminal colors</source><translation>Terminal colors</translation></message>
    <message><source>As in Settings</source><translation>As in Settings</translation></message>
    <message><source>Tunnels (port forwarding)</source><translation>Tunnels (port forwarding)</translation></message>
    <message><source>Local -L, remote -R and SOCKS -D; on 127.0.0.1 unless switched</source><translation>Local -L, remote -R and SOCKS -D; on 127.0.0.1 unless switched</translation></message>
    <message><source>Started by hand</source><translation>Started by hand</translation></message>
    <message><source>Session templates</source><translation>Session templates</translation></message>
    <message><source>A name, start folder and command for new persistent sessions</source><translation>A name, start folder and command for new persistent sessions</translation></message>
    <message><source>Trusted server key</source><translation>Trusted server key</translation></message>
    <message><source>Forget</source><translation>Forget</translation></message>
    <message><source>Discard unsaved changes?</source><translation>Discard unsaved changes?</translation></message>
    <message><source>Keep editing</source><translation>Keep editing</translation></message>
    <message><source>Discard</source><translation>Discard</translation></message>
    <message><source>Add tunnel</source><translation>Add tunnel</translation></message>
    <message><source>Edit tunnel</source><translation>Edit tunnel</translation></message>
    <message><source>Local -L</source><translation>Local -L</translation></message>
    <message><source>Remote -R</source><translation>Remote -R</translation></message>
    <message><source>SOCKS -D</source><translation>SOCKS -D</translation></message>
    <message><source>A port on this device leads to a host and port as seen from the server.</source><translation>A port on this device leads to a host and port as seen from the server.</translation></message>
    <message><source>A port on the server leads to a host and port as seen from this device.</source><translation>A port on the server leads to a host and port as seen from this device.</translation></message>
    <message><source>A SOCKS5 proxy on this device (no password). Apps choose the target; traffic leaves from the server.</source><translation>A SOCKS5 proxy on this device (no password). Apps choose the target; traffic leaves from the server.</translation></message>
    <message><source>Port on the server</source><translation>Port on the server</translation></message>
    <message><source>Port on this device</source><translation>Port on this device</translation></message>
    <message><source>Target host</source><translation>Target host</translation></message>
    <message><source>Target port</source><translation>Target port</translation></message>
    <message><source>Start with the session</source><translation>Start with the session</translation></message>
    <message><source>Listen on all interfaces (0.0.0.0)</source><translation>Listen on all interfaces (0.0.0.0)</translation></message>
    <message><source>Anyone who can reach this port over the network can then use the tunnel. Leave it off unless you need it.</source><translation>Anyone who can reach this port over the network can then use the tunnel. Leave it off unless you need it.</translation></message>
    <message><source>Port 1024–65535</source><translation>Port 1024–65535</translation></message>
    <message><source>Add template</source><translation>Add template</translation></message>
    <message><source>Edit template</source><translation>Edit template</translation></message>
    <message><source>Start folder (optional)</source><translation>Start folder (optional)</translation></message>
    <message><source>Run at start (optional)</source><translation>Run at start (optional)</translation></message>
    <message><source>Up to 32 characters: letters, digits, . _ -</source><translation>Up to 32 characters: letters, digits, . _ -</translation></message>
    <message><source>Default</source><translation>Default</translation></message>
    <message><source>Light</source><translation>Light</translation></message>
    <message><source>Connecting…</source><translation>Connecting…</translation></message>
    <message><source>Reconnecting…</source><translation>Reconnecting…</translation></message>
    <message><source>Connecting… (%1)</source><translation>Connecting… (%1)</translation></message>
    <message><source>Reconnecting… (%1)</source><translation>Reconnecting… (%1)</translation></message>
    <message><source>Now</source><translation>Now</translation></message>
    <message><source>Close</source><translation>Close</translation></message>
    <message><source>Connect again</source><translation>Connect again</translation></message>
    <message><source>New session</source><translation>New session</translation></message>
    <message><source>Paste</source><translation>Paste</translation></message>
    <message><source>The server rejected the password. Open the server again to enter it — the app does not retry by itself, so the server does not block your IP.</source><translation>The server rejected the password. Open the server again to enter it — the app does not retry by itself, so the server does not block your IP.</translation></message>
    <message><source>The server no longer accepts this device (access was revoked or its key changed). Pair it again: run nuvrel-ssh pair on the server.</source><translation>The server no longer accepts this device (access was revoked or its key changed). Pair it again: run nuvrel-ssh pair on the server.</translation></message>
    <message><source>Finished: %1 (%2)</source><translation>Finished: %1 (%2)</translation></message>
    <message><source>session no longer exists — starting a new one</source><translation>session no longer exists — starting a new one</translation></message>
    <message><source>reconnected</source><translation>reconnected</translation></message>
    <message><source>reconnected — new shell; enable tmux or the agent to keep sessions</source><translation>reconnected — new shell; enable tmux or the agent to keep sessions</translation></message>
    <message><source>this session is no longer shared with you</source><translation>this session is no longer shared with you</translation></message>
    <message><source>the session ended (e.g. the server restarted) and this server does not keep interrupted sessions (history = off in ~/.config/nuvrel-ssh/config) — starting a new one</source><translation>the session ended (e.g. the server restarted) and this server does not keep interrupted sessions (history = off in ~/.config/nuvrel-ssh/config) — starting a new one</translation></message>
    <message><source>nuvrel-ssh is not installed on this server (or not on its PATH) — see “How to install the agent”</source><translation>nuvrel-ssh is not installed on this server (or not on its PATH) — see “How to install the agent”</translation></message>
    <message><source>tmux is not installed on this server (or not on its PATH) — install it, or turn tmux off for this host</source><translation>tmux is not installed on this server (or not on its PATH) — install it, or turn tmux off for this host</translation></message>
    <message><source>paste not sent: %1 MiB is more than the %2 MiB that can wait to be sent at once</source><translation>paste not sent: %1 MiB is more than the %2 MiB that can wait to be sent at once</translation></message>
    <message><source>Password rejected</source><translation>Password rejected</translation></message>
    <message><source>Password for %1 on %2. It is saved on this device.</source><translation>Password for %1 on %2. It is saved on this device.</translation></message>
    <message><source>The server rejected the password for %1 on %2. Enter it again — it replaces the saved one.</source><translation>The server rejected the password for %1 on %2. Enter it again — it replaces the saved one.</translation></message>
    <message><source>Connect</source><translation>Connect</translation></message>
    <message><source>First connection to %1.</source><translation>First connection to %1.</translation></message>
    <message><source>Server key (%1):</source><translation>Server key (%1):</translation></message>
    <message><source>Compare with the output of “ssh-keygen -lf %1” on the server.</source><translation>Compare with the output of “ssh-keygen -lf %1” on the server.</translation></message>
    <message><source>Trust</source><translation>Trust</translation></message>
    <message><source>Key bar</source><translation>Key bar</translation></message>
    <message><source>Defaults</source><translation>Defaults</translation></message>
    <message><source>Two rows</source><translation>Two rows</translation></message>
    <message><source>Drag to reorder; ✕ removes a key.</source><translation>Drag to reorder; ✕ removes a key.</translation></message>
    <message><source>Add key</source><translation>Add key</translation></message>
    <message><source>Remove key</source><translation>Remove key</translation></message>
    <message><source>Arrow keys</source><translation>Arrow keys</translation></message>
    <message><source>Mouse wheel</source><translation>Mouse wheel</translation></message>
    <message><source>Servers</source><translation>Servers</translation></message>
    <message><source>New tab</source><translation>New tab</translation></message>
    <message><source>Close tab</source><translation>Close tab</translation></message>
    <message><source>Close all tabs?</source><translation>Close all tabs?</translation></message>
    <message numerus="yes"><source>%n tabs are open. Agent sessions keep running on the server; plain SSH shells end.</source><translation><numerusform>%n tab is open. Agent sessions keep running on the server; plain SSH shells end.</numerusform><numerusform>%n tabs are open. Agent sessions keep running on the server; plain SSH shells end.</numerusform></translation></message>
    <message><source>The stored app PIN is damaged and cannot be checked.</source><translation>The stored app PIN is damaged and cannot be checked.</translation></message>
    <message><source>At start and every 12 hours. Only signed updates are installed.</source><translation>At start and every 12 hours. Only signed updates are installed.</translation></message>
    <message><source>Checking for updates…</source><translation>Checking for updates…</translation></message>
    <message><source>You have the latest version</source><translation>You have the latest version</translation></message>
    <message><source>New version %1 is available</source><translation>New version %1 is available</translation></message>
    <message><source>Downloading update… %1%</source><translation>Downloading update… %1%</translation></message>
    <message><source>Installing update…</source><translation>Installing update…</translation></message>
    <message><source>The installer is open — drag Nuvrel SSH to Applications.</source><translation>The installer is open — drag Nuvrel SSH to Applications.</translation></message>
    <message><source>Invalid update signature — nothing was installed</source><translation>Invalid update signature — nothing was installed</translation></message>
    <message><source>The download is damaged (checksum) — nothing was installed</source><translation>The download is damaged (checksum) — nothing was installed</translation></message>
    <message><source>The installer failed — download the new version from the website</source><translation>The installer failed — download the new version from the website</translation></message>
    <message><source>Could not reach the update server</source><translation>Could not reach the update server</translation></message>
    <message><source>Later</source><translation>Later</translation></message>
    <message><source>Download and install</source><translation>Download and install</translation></message>
    <message><source>Check for updates</source><translation>Check for updates</translation></message>
    <message><source>Updates come from the store this app was installed from</source><translation>Updates come from the store this app was installed from</translation></message>
    <message><source>Automatic updates are turned off in this test build</source><translation>Automatic updates are turned off in this test build</translation></message>
    <message><source>Install automatically at start</source><translation>Install automatically at start</translation></message>
    <message><source>When no session is open; the app restarts in the new version.</source><translation>When no session is open; the app restarts in the new version.</translation></message>
    <message><source>Check now</source><translation>Check now</translation></message>
    <message><source>Installing the update closes every open tab and file transfer. Agent sessions keep running on the server; plain SSH shells end.</source><translation>Installing the update closes every open tab and file transfer. Agent sessions keep running on the server; plain SSH shells end.</translation></message>
</context>
<context>
    <name>Kit</name>
    <message><source>Dismiss</source><translation>Dismiss</translation></message>
</context>
<context>
    <name>StartupErrorView</name>
    <message><source>Nuvrel SSH could not start</source><translation>Nuvrel SSH could not start</translation></message>
</context>
</TS>
