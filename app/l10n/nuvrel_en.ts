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
    <message><source>The server did not accept the password. Check it and try again.</source><translation>The server did not accept the password. Check it and try again.</translation></message>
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
    <message><source>Passphrase required</source><translation>Passphrase required</translation></message>
    <message><source>The secrets file %1 cannot be read (%2). It was left as it is.</source><translation>The secrets file %1 cannot be read (%2). It was left as it is.</translation></message>
    <message><source>“%1” in the folder “%2” can be neither read nor copied aside (%3). It was left as it is.</source><translation>“%1” in the folder “%2” can be neither read nor copied aside (%3). It was left as it is.</translation></message>
    <message><source>The secrets file %1 is damaged. It was left as it is.</source><translation>The secrets file %1 is damaged. It was left as it is.</translation></message>
    <message><source>The secrets file %1 cannot be written (%2).</source><translation>The secrets file %1 cannot be written (%2).</translation></message>
    <message><source>No such file or folder: %1</source><translation>No such file or folder: %1</translation></message>
    <message><source>Permission denied: %1</source><translation>Permission denied: %1</translation></message>
    <message><source>Already exists: %1</source><translation>Already exists: %1</translation></message>
    <message><source>Not a folder: %1</source><translation>Not a folder: %1</translation></message>
    <message><source>A folder is in the way: %1</source><translation>A folder is in the way: %1</translation></message>
    <message><source>This name cannot be used there: %1</source><translation>This name cannot be used there: %1</translation></message>
    <message><source>%1 and %2 differ only in case and cannot share a folder there</source><translation>%1 and %2 differ only in case and cannot share a folder there</translation></message>
    <message><source>No destination folder was chosen</source><translation>No destination folder was chosen</translation></message>
    <message><source>The copy of %1 came out at a different size; it was not kept</source><translation>The copy of %1 came out at a different size; it was not kept</translation></message>
    <message><source>%1 is damaged: writing it over in place stopped part-way. Retry to write it whole</source><translation>%1 is damaged: writing it over in place stopped part-way. Retry to write it whole</translation></message>
    <message><source>The connection to the server was lost while working on %1</source><translation>The connection to the server was lost while working on %1</translation></message>
    <message><source>Cancelled: %1</source><translation>Cancelled: %1</translation></message>
    <message><source>Cannot use %1: %2</source><translation>Cannot use %1: %2</translation></message>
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
    <message><source>Connect with phone</source><translation>Connect with phone</translation></message>
    <message><source>Get the servers and sessions of a phone that already has them</source><translation>Get the servers and sessions of a phone that already has them</translation></message>
    <message><source>On your phone open Nuvrel SSH → Add server → Scan QR code and scan this code.</source><translation>On your phone open Nuvrel SSH → Add server → Scan QR code and scan this code.</translation></message>
    <message><source>No camera? On the phone choose “Send servers to another device” and type:</source><translation>No camera? On the phone choose “Send servers to another device” and type:</translation></message>
    <message><source>Valid for %1</source><translation>Valid for %1</translation></message>
    <message><source>Waiting for the phone…</source><translation>Waiting for the phone…</translation></message>
    <message><source>Passwords are not transferred: this device logs in with its own key, which never leaves it. The phone adds that key to the servers you choose.</source><translation>Passwords are not transferred: this device logs in with its own key, which never leaves it. The phone adds that key to the servers you choose.</translation></message>
    <message><source>New code</source><translation>New code</translation></message>
    <message><source>Here this computer receives the servers saved on your phone.</source><translation>Here this computer receives the servers saved on your phone.</translation></message>
    <message><source>Then on your phone open Nuvrel SSH → Add server → Scan QR code and scan the code shown here.</source><translation>Then on your phone open Nuvrel SSH → Add server → Scan QR code and scan the code shown here.</translation></message>
    <message><source>The code expired — show a new one on the new device.</source><translation>The code expired — show a new one on the new device.</translation></message>
    <message><source>The code is unknown, already used or expired.</source><translation>The code is unknown, already used or expired.</translation></message>
    <message><source>The data could not be verified (wrong code?).</source><translation>The data could not be verified (wrong code?).</translation></message>
    <message><source>Relay not reachable: %1</source><translation>Relay not reachable: %1</translation></message>
    <message><source>the connection was refused</source><translation>the connection was refused</translation></message>
    <message><source>its address could not be found — check the internet connection</source><translation>its address could not be found — check the internet connection</translation></message>
    <message><source>the connection was closed</source><translation>the connection was closed</translation></message>
    <message><source>no answer in time</source><translation>no answer in time</translation></message>
    <message><source>no network — check the internet connection</source><translation>no network — check the internet connection</translation></message>
    <message><source>the proxy did not let the connection through</source><translation>the proxy did not let the connection through</translation></message>
    <message><source>A server did not confirm the access.</source><translation>A server did not confirm the access.</translation></message>
    <message><source>The device code is damaged — show a new code on the new device.</source><translation>The device code is damaged — show a new code on the new device.</translation></message>
    <message><source>The relay's certificate was not accepted: %1</source><translation>The relay's certificate was not accepted: %1</translation></message>
    <message><source>The relay's answer could not be read: %1</source><translation>The relay's answer could not be read: %1</translation></message>
    <message><source>Servers from %1</source><translation>Servers from %1</translation></message>
    <message><source>Only the servers you tick are saved. Nothing connects by itself.</source><translation>Only the servers you tick are saved. Nothing connects by itself.</translation></message>
    <message><source>not added: its jump host was not sent along</source><translation>not added: its jump host was not sent along</translation></message>
    <message><source>new server</source><translation>new server</translation></message>
    <message><source>updates your “%1”:</source><translation>updates your “%1”:</translation></message>
    <message><source>already saved as “%1” — nothing changes</source><translation>already saved as “%1” — nothing changes</translation></message>
    <message><source>last session “%1”</source><translation>last session “%1”</translation></message>
    <message><source>session templates (with start commands)</source><translation>session templates (with start commands)</translation></message>
    <message><source>Add selected</source><translation>Add selected</translation></message>
    <message><source>Decline</source><translation>Decline</translation></message>
    <message><source>Nothing was added.</source><translation>Nothing was added.</translation></message>
    <message><source>“%1” could not be read. It was kept as “%2” and the app started without it.</source><translation>“%1” could not be read. It was kept as “%2” and the app started without it.</translation></message>
    <message numerus="yes"><source>Left out %n unreadable entries of “%1”. The original file was kept as “%2”.</source><translation><numerusform>Left out %n unreadable entry of “%1”. The original file was kept as “%2”.</numerusform><numerusform>Left out %n unreadable entries of “%1”. The original file was kept as “%2”.</numerusform></translation></message>
    <message numerus="yes"><source>“%1” ends in the middle: %n entries could not be read, and any that followed it are missing.</source><translation><numerusform>“%1” ends in the middle: %n entry could not be read, and any that followed it are missing.</numerusform><numerusform>“%1” ends in the middle: %n entries could not be read, and any that followed it are missing.</numerusform></translation></message>
    <message numerus="yes"><source>%n entries before that were kept, and the original file as “%1”.</source><translation><numerusform>%n entry before that was kept, and the original file as “%1”.</numerusform><numerusform>%n entries before that were kept, and the original file as “%1”.</numerusform></translation></message>
    <message><source>“%1” was damaged, but every entry in it could be read. The original file was kept as “%2”.</source><translation>“%1” was damaged, but every entry in it could be read. The original file was kept as “%2”.</translation></message>
    <message><source>Left out: %1.</source><translation>Left out: %1.</translation></message>
    <message><source>“%1”</source><translation>“%1”</translation></message>
    <message><source>Damaged files</source><translation>Damaged files</translation></message>
    <message><source>Dismiss</source><translation>Dismiss</translation></message>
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
    <message><source>“%1” is not a server name or IP address</source><translation>“%1” is not a server name or IP address</translation></message>
    <message><source>Port</source><translation>Port</translation></message>
    <message><source>Port 1–65535</source><translation>Port 1–65535</translation></message>
    <message><source>User</source><translation>User</translation></message>
    <message><source>Enter a user</source><translation>Enter a user</translation></message>
    <message><source>Password</source><translation>Password</translation></message>
    <message><source>Device key</source><translation>Device key</translation></message>
    <message><source>Key file</source><translation>Key file</translation></message>
    <message><source>Leave empty to keep</source><translation>Leave empty to keep</translation></message>
    <message><source>Stored in this device's secure storage</source><translation>Stored in this device's secure storage</translation></message>
    <message><source>Stored in this device's secrets file (secrets.json), not encrypted</source><translation>Stored in this device's secrets file (secrets.json), not encrypted</translation></message>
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
    <message><source>Sessions…</source><translation>Sessions…</translation></message>
    <message><source>Sessions on %1</source><translation>Sessions on %1</translation></message>
    <message><source>Refresh</source><translation>Refresh</translation></message>
    <message><source>No open sessions</source><translation>No open sessions</translation></message>
    <message><source>(unnamed)</source><translation>(unnamed)</translation></message>
    <message><source>%1 hands it over to you — select it to take it</source><translation>%1 hands it over to you — select it to take it</translation></message>
    <message><source>from %1</source><translation>from %1</translation></message>
    <message><source>view only</source><translation>view only</translation></message>
    <message><source>interrupted — will resume</source><translation>interrupted — will resume</translation></message>
    <message><source>shared: %1</source><translation>shared: %1</translation></message>
    <message><source>The session is open, but the server list could not be saved, so it is not remembered: %1</source><translation>The session is open, but the server list could not be saved, so it is not remembered: %1</translation></message>
    <message><source>open on: %1</source><translation>open on: %1</translation></message>
    <message numerus="yes"><source>open on %n devices: %1</source><translation><numerusform>open on %n device: %1</numerusform><numerusform>open on %n devices: %1</numerusform></translation></message>
    <message><source>another device</source><translation>another device</translation></message>
    <message><source>Share…</source><translation>Share…</translation></message>
    <message><source>Hand over…</source><translation>Hand over…</translation></message>
    <message><source>Stop sharing</source><translation>Stop sharing</translation></message>
    <message><source>End session</source><translation>End session</translation></message>
    <message><source>End &quot;%1&quot;?</source><translation>End &quot;%1&quot;?</translation></message>
    <message><source>Programs running in it are stopped and its history is deleted.</source><translation>Programs running in it are stopped and its history is deleted.</translation></message>
    <message><source>Delete template “%1”?</source><translation>Delete template “%1”?</translation></message>
    <message><source>Share with another user of this server</source><translation>Share with another user of this server</translation></message>
    <message><source>Hand over the session</source><translation>Hand over the session</translation></message>
    <message><source>They join this session as you, with your permissions. You can stop it at any time.</source><translation>They join this session as you, with your permissions. You can stop it at any time.</translation></message>
    <message><source>The user gets their own session with this one's history and directory, and yours ends. Running programs do not move. The offer is valid for 10 minutes.</source><translation>The user gets their own session with this one's history and directory, and yours ends. Running programs do not move. The offer is valid for 10 minutes.</translation></message>
    <message><source>User name on the server</source><translation>User name on the server</translation></message>
    <message><source>View only (no keyboard)</source><translation>View only (no keyboard)</translation></message>
    <message><source>Share</source><translation>Share</translation></message>
    <message><source>Hand over</source><translation>Hand over</translation></message>
    <message><source>Name (optional)</source><translation>Name (optional)</translation></message>
    <message><source>Create ~/%1 and start there</source><translation>Create ~/%1 and start there</translation></message>
    <message><source>Save as a template</source><translation>Save as a template</translation></message>
    <message><source>Share with (optional)</source><translation>Share with (optional)</translation></message>
    <message><source>Not a valid user name</source><translation>Not a valid user name</translation></message>
    <message><source>Start</source><translation>Start</translation></message>
    <message><source>How to install the agent on a server</source><translation>How to install the agent on a server</translation></message>
    <message><source>Install the agent</source><translation>Install the agent</translation></message>
    <message><source>The free nuvrel-ssh agent runs on your Linux server as your normal user. It enables QR pairing, sessions that survive disconnects and server restarts, and notifications. It opens no ports — it works over your existing SSH server. Plain SSH works without it.</source><translation>The free nuvrel-ssh agent runs on your Linux server as your normal user. It enables QR pairing, sessions that survive disconnects and server restarts, and notifications. It opens no ports — it works over your existing SSH server. Plain SSH works without it.</translation></message>
    <message><source>Install on the server</source><translation>Install on the server</translation></message>
    <message><source>Any Linux (x86_64 or ARM64), no root needed — run on the server:</source><translation>Any Linux (x86_64 or ARM64), no root needed — run on the server:</translation></message>
    <message><source>Installs to ~/.local/bin after verifying the download checksum. The agent then keeps itself up to date with signed updates.</source><translation>Installs to ~/.local/bin after verifying the download checksum. The agent then keeps itself up to date with signed updates.</translation></message>
    <message><source>Or with your system's package manager:</source><translation>Or with your system's package manager:</translation></message>
    <message><source>Signed repository: the agent updates with the system (apt upgrade) and on its own.</source><translation>Signed repository: the agent updates with the system (apt upgrade) and on its own.</translation></message>
    <message><source>Signed repository: updates come with the system (dnf/zypper update).</source><translation>Signed repository: updates come with the system (dnf/zypper update).</translation></message>
    <message><source>other</source><translation>other</translation></message>
    <message><source>The agent is a single static binary, so the universal installer works everywhere.</source><translation>The agent is a single static binary, so the universal installer works everywhere.</translation></message>
    <message><source>Manual (no curl | sh)</source><translation>Manual (no curl | sh)</translation></message>
    <message><source>Download the binary yourself and put it in your PATH.</source><translation>Download the binary yourself and put it in your PATH.</translation></message>
    <message><source>Run it</source><translation>Run it</translation></message>
    <message><source>As the user you want to log in as (not root):</source><translation>As the user you want to log in as (not root):</translation></message>
    <message><source>Don't run it as root or with sudo. Run it as the regular user you want to log in as — the device gets exactly that user's access. The agent refuses root unless you pass --root.</source><translation>Don't run it as root or with sudo. Run it as the regular user you want to log in as — the device gets exactly that user's access. The agent refuses root unless you pass --root.</translation></message>
    <message><source>The first time it shows the QR code right away (valid 5 minutes). Later “nuvrel-ssh” opens the session menu — the QR code is under “q”. Server addresses and SSH port are detected automatically.</source><translation>The first time it shows the QR code right away (valid 5 minutes). Later “nuvrel-ssh” opens the session menu — the QR code is under “q”. Server addresses and SSH port are detected automatically.</translation></message>
    <message><source>Scan</source><translation>Scan</translation></message>
    <message><source>In the app: Add server → Scan QR code. No camera? Copy the nuvrel://… link printed under the code and use Paste pairing code.</source><translation>In the app: Add server → Scan QR code. No camera? Copy the nuvrel://… link printed under the code and use Paste pairing code.</translation></message>
    <message><source>If it doesn't connect</source><translation>If it doesn't connect</translation></message>
    <message><source>Wrong or unreachable address</source><translation>Wrong or unreachable address</translation></message>
    <message><source>The agent lists the addresses it put in the code. Give your own (domain, public IP, Tailscale name) — several, comma-separated:</source><translation>The agent lists the addresses it put in the code. Give your own (domain, public IP, Tailscale name) — several, comma-separated:</translation></message>
    <message><source>Server at home behind a router (NAT)</source><translation>Server at home behind a router (NAT)</translation></message>
    <message><source>The agent detects this and prints your public IP. From outside your network the router must forward the SSH port to the server — or use a VPN such as Tailscale or WireGuard and pair with its address.</source><translation>The agent detects this and prints your public IP. From outside your network the router must forward the SSH port to the server — or use a VPN such as Tailscale or WireGuard and pair with its address.</translation></message>
    <message><source>SSH on a non-standard port</source><translation>SSH on a non-standard port</translation></message>
    <message><source>Normally read from sshd_config. To override:</source><translation>Normally read from sshd_config. To override:</translation></message>
    <message><source>Firewall blocks SSH</source><translation>Firewall blocks SSH</translation></message>
    <message><source>Allow SSH in the server firewall (and in your cloud provider's security group):</source><translation>Allow SSH in the server firewall (and in your cloud provider's security group):</translation></message>
    <message><source>&quot;Server rejected the login&quot;</source><translation>&quot;Server rejected the login&quot;</translation></message>
    <message><source>The server's SSH settings don't allow this user (AllowUsers/AllowGroups, DenyUsers, PermitRootLogin) — often because pairing was run as root. Pair again as a user that can log in over SSH:</source><translation>The server's SSH settings don't allow this user (AllowUsers/AllowGroups, DenyUsers, PermitRootLogin) — often because pairing was run as root. Pair again as a user that can log in over SSH:</translation></message>
    <message><source>No SSH server installed</source><translation>No SSH server installed</translation></message>
    <message><source>Install OpenSSH server:</source><translation>Install OpenSSH server:</translation></message>
    <message><source>Managing</source><translation>Managing</translation></message>
    <message><source>Paired devices</source><translation>Paired devices</translation></message>
    <message><source>List devices with access:</source><translation>List devices with access:</translation></message>
    <message><source>Revoke a device</source><translation>Revoke a device</translation></message>
    <message><source>Remove a device's key (or all):</source><translation>Remove a device's key (or all):</translation></message>
    <message><source>Sessions</source><translation>Sessions</translation></message>
    <message><source>Running and interrupted sessions:</source><translation>Running and interrupted sessions:</translation></message>
    <message><source>The same session on a computer</source><translation>The same session on a computer</translation></message>
    <message><source>From any terminal on the server (e.g. ssh) — “nuvrel-ssh” with no arguments shows the list. Ctrl+\ detaches, the session keeps running:</source><translation>From any terminal on the server (e.g. ssh) — “nuvrel-ssh” with no arguments shows the list. Ctrl+\ detaches, the session keeps running:</translation></message>
    <message><source>Share with another user of the server</source><translation>Share with another user of the server</translation></message>
    <message><source>They join your session as you (or only watch with --view) and run “nuvrel-ssh connect &lt;you&gt;/&lt;name&gt;”. In the app: ⋮ next to a session → Share…, or the field in New session. Stop with “nuvrel-ssh unshare”.</source><translation>They join your session as you (or only watch with --view) and run “nuvrel-ssh connect &lt;you&gt;/&lt;name&gt;”. In the app: ⋮ next to a session → Share…, or the field in New session. Stop with “nuvrel-ssh unshare”.</translation></message>
    <message><source>Hand a session over</source><translation>Hand a session over</translation></message>
    <message><source>The other user gets their own session with its history and directory (“nuvrel-ssh take &lt;you&gt;/&lt;name&gt;”, or tap it in the app), yours ends; running programs do not move. The offer lasts 10 minutes.</source><translation>The other user gets their own session with its history and directory (“nuvrel-ssh take &lt;you&gt;/&lt;name&gt;”, or tap it in the app), yours ends; running programs do not move. The offer lasts 10 minutes.</translation></message>
    <message><source>Notifications from AI tools</source><translation>Notifications from AI tools</translation></message>
    <message><source>A push when Claude Code, Codex, Gemini CLI, Antigravity, Cursor, opencode or Aider finishes or asks for permission (adds a hook to each tool found, with a backup; nuvrel-ssh hooks shows the state):</source><translation>A push when Claude Code, Codex, Gemini CLI, Antigravity, Cursor, opencode or Aider finishes or asks for permission (adds a hook to each tool found, with a backup; nuvrel-ssh hooks shows the state):</translation></message>
    <message><source>Version and updates</source><translation>Version and updates</translation></message>
    <message><source>Version, update status, sessions and devices:</source><translation>Version, update status, sessions and devices:</translation></message>
    <message><source>Default</source><translation>Default</translation></message>
    <message><source>Light</source><translation>Light</translation></message>
    <message><source>Connecting…</source><translation>Connecting…</translation></message>
    <message><source>Reconnecting…</source><translation>Reconnecting…</translation></message>
    <message><source>Connecting… (%1)</source><translation>Connecting… (%1)</translation></message>
    <message><source>Reconnecting… (%1)</source><translation>Reconnecting… (%1)</translation></message>
    <message><source>Waiting for the password…</source><translation>Waiting for the password…</translation></message>
    <message><source>Waiting for the password… (%1)</source><translation>Waiting for the password… (%1)</translation></message>
    <message><source>Now</source><translation>Now</translation></message>
    <message><source>Close</source><translation>Close</translation></message>
    <message><source>Connect again</source><translation>Connect again</translation></message>
    <message><source>New session</source><translation>New session</translation></message>
    <message><source>Paste</source><translation>Paste</translation></message>
    <message><source>The server rejected the password. Open the server again to enter it — the app does not retry by itself, so the server does not block your IP.</source><translation>The server rejected the password. Open the server again to enter it — the app does not retry by itself, so the server does not block your IP.</translation></message>
    <message><source>The server no longer accepts this device (access was revoked or its key changed). Pair it again: run nuvrel-ssh pair on the server.</source><translation>The server no longer accepts this device (access was revoked or its key changed). Pair it again: run nuvrel-ssh pair on the server.</translation></message>
    <message><source>Jump host “%1”: %2</source><translation>Jump host “%1”: %2</translation></message>
    <message><source>Server key…</source><translation>Server key…</translation></message>
    <message><source>The server key has changed</source><translation>The server key has changed</translation></message>
    <message><source>“%1” now shows the key %2 instead of the trusted key %3. Forget the trusted key only if you know why it changed (for example, the server was set up again): the next connection then shows the new key and asks whether to trust it.</source><translation>“%1” now shows the key %2 instead of the trusted key %3. Forget the trusted key only if you know why it changed (for example, the server was set up again): the next connection then shows the new key and asks whether to trust it.</translation></message>
    <message><source>Forget the trusted key</source><translation>Forget the trusted key</translation></message>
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
    <message><source>session ended</source><translation>session ended</translation></message>
    <message><source>session ended, code %1</source><translation>session ended, code %1</translation></message>
    <message><source>A terminal tab has news. Unlock the app to see it.</source><translation>A terminal tab has news. Unlock the app to see it.</translation></message>
    <message><source>%1: %2</source><translation>%1: %2</translation></message>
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
    <message><source>agent sessions keep running on the server</source><translation>agent sessions keep running on the server</translation></message>
    <message><source>the tmux sessions stay on the server</source><translation>the tmux sessions stay on the server</translation></message>
    <message><source>plain SSH shells end</source><translation>plain SSH shells end</translation></message>
    <message numerus="yes"><source>%n tabs are open.</source><translation><numerusform>%n tab is open.</numerusform><numerusform>%n tabs are open.</numerusform></translation></message>
    <message><source>Snippets</source><translation>Snippets</translation></message>
    <message><source>More</source><translation>More</translation></message>
    <message><source>Server info</source><translation>Server info</translation></message>
    <message><source>Files (SFTP)</source><translation>Files (SFTP)</translation></message>
    <message><source>Tunnels</source><translation>Tunnels</translation></message>
    <message numerus="yes"><source>%n port forwards active</source><translation><numerusform>%n port forward active</numerusform><numerusform>%n port forwards active</numerusform></translation></message>
    <message><source>Add snippet</source><translation>Add snippet</translation></message>
    <message><source>Edit snippet</source><translation>Edit snippet</translation></message>
    <message><source>Select to run it; press and hold to insert it without Enter</source><translation>Select to run it; press and hold to insert it without Enter</translation></message>
    <message><source>Command</source><translation>Command</translation></message>
    <message><source>up %1 d %2 h</source><translation>up %1 d %2 h</translation></message>
    <message><source>up %1 h %2 min</source><translation>up %1 h %2 min</translation></message>
    <message><source>Load</source><translation>Load</translation></message>
    <message><source>Memory</source><translation>Memory</translation></message>
    <message><source>Disk /</source><translation>Disk /</translation></message>
    <message><source>No tunnels for this server yet.</source><translation>No tunnels for this server yet.</translation></message>
    <message><source>Stopped</source><translation>Stopped</translation></message>
    <message><source>Starting…</source><translation>Starting…</translation></message>
    <message><source>Active</source><translation>Active</translation></message>
    <message numerus="yes"><source>Active — %n connections refused</source><translation><numerusform>Active — %n connection refused</numerusform><numerusform>Active — %n connections refused</numerusform></translation></message>
    <message><source>Port in use</source><translation>Port in use</translation></message>
    <message><source>Error: %1</source><translation>Error: %1</translation></message>
    <message><source>Import from ~/.ssh/config</source><translation>Import from ~/.ssh/config</translation></message>
    <message><source>Import from PuTTY</source><translation>Import from PuTTY</translation></message>
    <message><source>%1 not found</source><translation>%1 not found</translation></message>
    <message><source>No servers found</source><translation>No servers found</translation></message>
    <message><source>No new servers</source><translation>No new servers</translation></message>
    <message><source>Cannot read %1: %2</source><translation>Cannot read %1: %2</translation></message>
    <message><source>PuTTY sessions</source><translation>PuTTY sessions</translation></message>
    <message><source>not found</source><translation>not found</translation></message>
    <message><source>not a regular file</source><translation>not a regular file</translation></message>
    <message><source>the file is too large</source><translation>the file is too large</translation></message>
    <message><source>not UTF-8 text</source><translation>not UTF-8 text</translation></message>
    <message><source>the program did not start (%1)</source><translation>the program did not start (%1)</translation></message>
    <message><source>Import servers</source><translation>Import servers</translation></message>
    <message><source>Key files of the chosen servers are imported too (the app asks for passphrases). A server whose key cannot be read will ask for a password.</source><translation>Key files of the chosen servers are imported too (the app asks for passphrases). A server whose key cannot be read will ask for a password.</translation></message>
    <message><source>via %1</source><translation>via %1</translation></message>
    <message><source>Already saved</source><translation>Already saved</translation></message>
    <message><source>like %1</source><translation>like %1</translation></message>
    <message><source>Import</source><translation>Import</translation></message>
    <message><source>Import (%1)</source><translation>Import (%1)</translation></message>
    <message><source>Passphrase for %1</source><translation>Passphrase for %1</translation></message>
    <message><source>Wrong passphrase</source><translation>Wrong passphrase</translation></message>
    <message><source>Import key file</source><translation>Import key file</translation></message>
    <message><source>Choose file</source><translation>Choose file</translation></message>
    <message><source>No file dialog on this system (on Linux install xdg-desktop-portal).</source><translation>No file dialog on this system (on Linux install xdg-desktop-portal).</translation></message>
    <message><source>Key %1 imported</source><translation>Key %1 imported</translation></message>
    <message><source>Cannot read the key: %1</source><translation>Cannot read the key: %1</translation></message>
    <message><source>OpenSSH (ed25519, ECDSA, RSA) and PuTTY .ppk keys, with or without a passphrase. An imported key was a file, so copies of it may exist elsewhere; the app keeps it in its secure storage. The device key is safer: it is created in secure hardware and never leaves it.</source><translation>OpenSSH (ed25519, ECDSA, RSA) and PuTTY .ppk keys, with or without a passphrase. An imported key was a file, so copies of it may exist elsewhere; the app keeps it in its secure storage. The device key is safer: it is created in secure hardware and never leaves it.</translation></message>
    <message><source>Imported keys</source><translation>Imported keys</translation></message>
    <message><source>Copy public key</source><translation>Copy public key</translation></message>
    <message><source>Delete key %1?</source><translation>Delete key %1?</translation></message>
    <message><source>Servers that use it will ask for a password.</source><translation>Servers that use it will ask for a password.</translation></message>
    <message numerus="yes"><source>%n servers imported</source><translation><numerusform>%n server imported</numerusform><numerusform>%n servers imported</numerusform></translation></message>
    <message><source>The stored app PIN is damaged and cannot be checked.</source><translation>The stored app PIN is damaged and cannot be checked.</translation></message>
    <message><source>%1 — SFTP</source><translation>%1 — SFTP</translation></message>
    <message><source>This computer</source><translation>This computer</translation></message>
    <message><source>Upload to server</source><translation>Upload to server</translation></message>
    <message><source>Download to computer</source><translation>Download to computer</translation></message>
    <message><source>File error: %1</source><translation>File error: %1</translation></message>
    <message><source>Transfers</source><translation>Transfers</translation></message>
    <message><source>Clear finished</source><translation>Clear finished</translation></message>
    <message><source>Drag files between the panels or from your file manager</source><translation>Drag files between the panels or from your file manager</translation></message>
    <message><source>Waiting</source><translation>Waiting</translation></message>
    <message><source>%1/%2 files</source><translation>%1/%2 files</translation></message>
    <message><source>Done</source><translation>Done</translation></message>
    <message><source>Failed: %1</source><translation>Failed: %1</translation></message>
    <message><source>Cancelled</source><translation>Cancelled</translation></message>
    <message><source>Skipped</source><translation>Skipped</translation></message>
    <message numerus="yes"><source>%n links skipped</source><translation><numerusform>%n link skipped</numerusform><numerusform>%n links skipped</numerusform></translation></message>
    <message numerus="yes"><source>%n files written in place</source><translation><numerusform>%n file written in place</numerusform><numerusform>%n files written in place</numerusform></translation></message>
    <message><source>Written in place: %1 (it belongs to another user or group)</source><translation>Written in place: %1 (it belongs to another user or group)</translation></message>
    <message><source>Written in place: %1 (it has other hard links)</source><translation>Written in place: %1 (it has other hard links)</translation></message>
    <message><source>Written in place: %1 (its folder takes no new files)</source><translation>Written in place: %1 (its folder takes no new files)</translation></message>
    <message><source>Link skipped: %1 (it leads to a folder)</source><translation>Link skipped: %1 (it leads to a folder)</translation></message>
    <message><source>Link skipped: %1 (it leads nowhere)</source><translation>Link skipped: %1 (it leads nowhere)</translation></message>
    <message><source>Link skipped: %1 (it cannot be followed: a loop or no access)</source><translation>Link skipped: %1 (it cannot be followed: a loop or no access)</translation></message>
    <message numerus="yes"><source>%n links lead out of the folder</source><translation><numerusform>%n link leads out of the folder</numerusform><numerusform>%n links lead out of the folder</numerusform></translation></message>
    <message><source>Link followed out of the folder: %1 → %2</source><translation>Link followed out of the folder: %1 → %2</translation></message>
    <message><source>Link followed, its target unknown: %1</source><translation>Link followed, its target unknown: %1</translation></message>
    <message><source>Retry</source><translation>Retry</translation></message>
    <message><source>Remove from list</source><translation>Remove from list</translation></message>
    <message><source>“%1” already exists</source><translation>“%1” already exists</translation></message>
    <message><source>Replace %1 (%2)?</source><translation>Replace %1 (%2)?</translation></message>
    <message><source>Cancel transfer</source><translation>Cancel transfer</translation></message>
    <message><source>Skip all</source><translation>Skip all</translation></message>
    <message><source>Skip</source><translation>Skip</translation></message>
    <message><source>Overwrite all</source><translation>Overwrite all</translation></message>
    <message><source>Overwrite</source><translation>Overwrite</translation></message>
    <message><source>New folder</source><translation>New folder</translation></message>
    <message><source>Up</source><translation>Up</translation></message>
    <message><source>Home folder</source><translation>Home folder</translation></message>
    <message><source>Empty folder</source><translation>Empty folder</translation></message>
    <message><source>Open</source><translation>Open</translation></message>
    <message><source>Rename</source><translation>Rename</translation></message>
    <message><source>Permissions</source><translation>Permissions</translation></message>
    <message><source>Delete “%1”?</source><translation>Delete “%1”?</translation></message>
    <message><source>Folders are deleted with everything inside. This cannot be undone.</source><translation>Folders are deleted with everything inside. This cannot be undone.</translation></message>
    <message><source>Permissions of “%1”</source><translation>Permissions of “%1”</translation></message>
    <message><source>Read</source><translation>Read</translation></message>
    <message><source>Write</source><translation>Write</translation></message>
    <message><source>Execute</source><translation>Execute</translation></message>
    <message><source>Owner</source><translation>Owner</translation></message>
    <message><source>Group</source><translation>Group</translation></message>
    <message><source>Others</source><translation>Others</translation></message>
    <message><source>a file in the app's folder, not encrypted (no secure storage on this computer)</source><translation>a file in the app's folder, not encrypted (no secure storage on this computer)</translation></message>
    <message><source>PIN</source><translation>PIN</translation></message>
    <message><source>Too many attempts — try again in %1</source><translation>Too many attempts — try again in %1</translation></message>
    <message><source>Wrong PIN or password</source><translation>Wrong PIN or password</translation></message>
    <message><source>Unlock</source><translation>Unlock</translation></message>
    <message><source>Forgot PIN?</source><translation>Forgot PIN?</translation></message>
    <message><source>Reset the app lock?</source><translation>Reset the app lock?</translation></message>
    <message><source>The lock goes away together with everything that opens your servers: saved passwords, imported keys and this device's key. The app then closes; pair your servers again (nuvrel-ssh pair) — your server list and sessions on the servers stay.</source><translation>The lock goes away together with everything that opens your servers: saved passwords, imported keys and this device's key. The app then closes; pair your servers again (nuvrel-ssh pair) — your server list and sessions on the servers stay.</translation></message>
    <message><source>Remove the lock and keys</source><translation>Remove the lock and keys</translation></message>
    <message><source>Set app PIN</source><translation>Set app PIN</translation></message>
    <message><source>PIN (4–8 digits)</source><translation>PIN (4–8 digits)</translation></message>
    <message><source>Repeat</source><translation>Repeat</translation></message>
    <message><source>PIN must have 4–8 digits</source><translation>PIN must have 4–8 digits</translation></message>
    <message><source>Password must have at least 6 characters</source><translation>Password must have at least 6 characters</translation></message>
    <message><source>The entries differ</source><translation>The entries differ</translation></message>
    <message><source>Confirm with the app PIN or password</source><translation>Confirm with the app PIN or password</translation></message>
    <message><source>System unlock is not available on this computer — set an app PIN instead.</source><translation>System unlock is not available on this computer — set an app PIN instead.</translation></message>
    <message><source>Settings</source><translation>Settings</translation></message>
    <message><source>Appearance</source><translation>Appearance</translation></message>
    <message><source>Terminal</source><translation>Terminal</translation></message>
    <message><source>Security</source><translation>Security</translation></message>
    <message><source>Language</source><translation>Language</translation></message>
    <message><source>Auto</source><translation>Auto</translation></message>
    <message><source>Theme</source><translation>Theme</translation></message>
    <message><source>Dark</source><translation>Dark</translation></message>
    <message><source>Accent color</source><translation>Accent color</translation></message>
    <message><source>Font size: %1</source><translation>Font size: %1</translation></message>
    <message><source>Color scheme</source><translation>Color scheme</translation></message>
    <message><source>Cursor</source><translation>Cursor</translation></message>
    <message><source>Keep screen on in terminal</source><translation>Keep screen on in terminal</translation></message>
    <message><source>Useful when watching long-running tasks</source><translation>Useful when watching long-running tasks</translation></message>
    <message><source>Scrolling in tmux/vim</source><translation>Scrolling in tmux/vim</translation></message>
    <message><source>When the program takes no mouse input (e.g. tmux with mouse off)</source><translation>When the program takes no mouse input (e.g. tmux with mouse off)</translation></message>
    <message><source>tmux prefix</source><translation>tmux prefix</translation></message>
    <message><source>For scrolling in tmux; detected automatically with the agent</source><translation>For scrolling in tmux; detected automatically with the agent</translation></message>
    <message><source>Show key bar</source><translation>Show key bar</translation></message>
    <message><source>Extra keys (Esc, Ctrl, arrows) below the terminal</source><translation>Extra keys (Esc, Ctrl, arrows) below the terminal</translation></message>
    <message><source>Choose, order and lay out the keys above the keyboard</source><translation>Choose, order and lay out the keys above the keyboard</translation></message>
    <message><source>Notifications from servers</source><translation>Notifications from servers</translation></message>
    <message><source>On this computer: a notification when a session in a background tab or window finishes a long command or gets a message, while the app is running. Pushes from the server (app closed) go to your phone.</source><translation>On this computer: a notification when a session in a background tab or window finishes a long command or gets a message, while the app is running. Pushes from the server (app closed) go to your phone.</translation></message>
    <message><source>App lock</source><translation>App lock</translation></message>
    <message><source>Require the app PIN or password at start and after time away</source><translation>Require the app PIN or password at start and after time away</translation></message>
    <message><source>Require biometrics / device passcode at start and %1</source><translation>Require biometrics / device passcode at start and %1</translation></message>
    <message><source>as soon as you leave the app</source><translation>as soon as you leave the app</translation></message>
    <message><source>after %1 away</source><translation>after %1 away</translation></message>
    <message><source>Unlock with</source><translation>Unlock with</translation></message>
    <message><source>System (biometrics / device password)</source><translation>System (biometrics / device password)</translation></message>
    <message><source>App PIN or password</source><translation>App PIN or password</translation></message>
    <message><source>Change PIN or password</source><translation>Change PIN or password</translation></message>
    <message><source>Lock after</source><translation>Lock after</translation></message>
    <message><source>Immediately</source><translation>Immediately</translation></message>
    <message><source>%1 s away</source><translation>%1 s away</translation></message>
    <message><source>%1 min away</source><translation>%1 min away</translation></message>
    <message><source>Where passwords and keys are kept</source><translation>Where passwords and keys are kept</translation></message>
    <message><source>In the system's credential storage, protected by your user account</source><translation>In the system's credential storage, protected by your user account</translation></message>
    <message><source>In a file in the app's folder (secrets.json), readable by your user account only and not encrypted — the system's credential storage did not answer. They move there as soon as it does.</source><translation>In a file in the app's folder (secrets.json), readable by your user account only and not encrypted — the system's credential storage did not answer. They move there as soon as it does.</translation></message>
    <message><source>About Nuvrel SSH</source><translation>About Nuvrel SSH</translation></message>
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
    <message><source>Open the download page</source><translation>Open the download page</translation></message>
    <message><source>There is no installer for this system: new versions are on the download page.</source><translation>There is no installer for this system: new versions are on the download page.</translation></message>
    <message><source>Check for updates</source><translation>Check for updates</translation></message>
    <message><source>Updates come from the store this app was installed from</source><translation>Updates come from the store this app was installed from</translation></message>
    <message><source>Automatic updates are turned off in this test build</source><translation>Automatic updates are turned off in this test build</translation></message>
    <message><source>Install automatically at start</source><translation>Install automatically at start</translation></message>
    <message><source>When no session is open; the app restarts in the new version.</source><translation>When no session is open; the app restarts in the new version.</translation></message>
    <message><source>Check now</source><translation>Check now</translation></message>
    <message><source>Installing the update closes every open tab and file transfer. Agent sessions keep running on the server; plain SSH shells end.</source><translation>Installing the update closes every open tab and file transfer. Agent sessions keep running on the server; plain SSH shells end.</translation></message>
    <message><source>Key not added: %1</source><translation>Key not added: %1</translation></message>
    <message><source>Paste pairing code</source><translation>Paste pairing code</translation></message>
    <message><source>Send servers to another device</source><translation>Send servers to another device</translation></message>
    <message><source>Type the code shown on the new computer, tablet or in a browser</source><translation>Type the code shown on the new computer, tablet or in a browser</translation></message>
    <message><source>A link wants to add the server &quot;%1&quot; (%2@%3:%4) and pair this device with it. Add it only if you started the pairing yourself.</source><translation>A link wants to add the server &quot;%1&quot; (%2@%3:%4) and pair this device with it. Add it only if you started the pairing yourself.</translation></message>
    <message><source>Pairing…</source><translation>Pairing…</translation></message>
    <message><source>Paired with %1</source><translation>Paired with %1</translation></message>
    <message><source>Change the saved server?</source><translation>Change the saved server?</translation></message>
    <message><source>The pairing reached your saved server “%1”. Taking the values of the code changes %2.</source><translation>The pairing reached your saved server “%1”. Taking the values of the code changes %2.</translation></message>
    <message><source>Keep the old</source><translation>Keep the old</translation></message>
    <message><source>Change</source><translation>Change</translation></message>
    <message><source>addresses: %1 → %2</source><translation>addresses: %1 → %2</translation></message>
    <message><source>port: %1 → %2</source><translation>port: %1 → %2</translation></message>
    <message><source>sign-in: %1 → %2</source><translation>sign-in: %1 → %2</translation></message>
    <message><source>sessions: %1 → %2</source><translation>sessions: %1 → %2</translation></message>
    <message><source>Paired with %1; the saved server was left as it was.</source><translation>Paired with %1; the saved server was left as it was.</translation></message>
    <message><source>Pairing failed: %1</source><translation>Pairing failed: %1</translation></message>
    <message><source>the server key does not match the QR code — possible attack, pairing stopped</source><translation>the server key does not match the QR code — possible attack, pairing stopped</translation></message>
    <message><source>Scan the code from your server</source><translation>Scan the code from your server</translation></message>
    <message><source>On the server, as your normal user (not root): nuvrel-ssh</source><translation>On the server, as your normal user (not root): nuvrel-ssh</translation></message>
    <message><source>Code from the new device</source><translation>Code from the new device</translation></message>
    <message><source>Next</source><translation>Next</translation></message>
    <message><source>Codes never contain “%1” — check the code shown on the other device.</source><translation>Codes never contain “%1” — check the code shown on the other device.</translation></message>
    <message><source>That is not a valid code (12 characters, e.g. ABCD-EFGH-JKMN).</source><translation>That is not a valid code (12 characters, e.g. ABCD-EFGH-JKMN).</translation></message>
    <message><source>This request came from a link opened outside the app. Tick servers only if you started it yourself on your own device.</source><translation>This request came from a link opened outside the app. Tick servers only if you started it yourself on your own device.</translation></message>
    <message><source>Add “%1” to:</source><translation>Add “%1” to:</translation></message>
    <message><source>This device logs in to each server and adds the new device's key (visible in nuvrel-ssh devices, removable with revoke). Passwords stay here.</source><translation>This device logs in to each server and adds the new device's key (visible in nuvrel-ssh devices, removable with revoke). Passwords stay here.</translation></message>
    <message><source>Compare with the new device: key %1 %2, code %3</source><translation>Compare with the new device: key %1 %2, code %3</translation></message>
    <message><source>No pinned host key — connect to it once first</source><translation>No pinned host key — connect to it once first</translation></message>
    <message><source>No agent: the key is added to ~/.ssh/authorized_keys</source><translation>No agent: the key is added to ~/.ssh/authorized_keys</translation></message>
    <message><source>The key was already there with restrictions (authorized_keys options such as from= or command=); nothing was added and they apply to the new device too</source><translation>The key was already there with restrictions (authorized_keys options such as from= or command=); nothing was added and they apply to the new device too</translation></message>
    <message><source>Not added: the key could not be added to the jump host %1</source><translation>Not added: the key could not be added to the jump host %1</translation></message>
    <message><source>Add device</source><translation>Add device</translation></message>
    <message><source>No server accepted the key — nothing was sent.</source><translation>No server accepted the key — nothing was sent.</translation></message>
    <message><source>Browsers</source><translation>Browsers</translation></message>
    <message><source>Let a browser in for a while; browsers let in</source><translation>Let a browser in for a while; browsers let in</translation></message>
    <message><source>Browser access</source><translation>Browser access</translation></message>
    <message><source>Let “%1” in to your sessions</source><translation>Let “%1” in to your sessions</translation></message>
    <message><source>Compare with the browser: key %1 %2, code %3</source><translation>Compare with the browser: key %1 %2, code %3</translation></message>
    <message><source>Only on a computer you trust right now. The browser gets your persistent sessions on the chosen servers — no shell beside them, no sharing — until the time runs out, you disconnect it here, or its tab closes.</source><translation>Only on a computer you trust right now. The browser gets your persistent sessions on the chosen servers — no shell beside them, no sharing — until the time runs out, you disconnect it here, or its tab closes.</translation></message>
    <message><source>For</source><translation>For</translation></message>
    <message numerus="yes"><source>%n hours</source><translation><numerusform>%n hour</numerusform><numerusform>%n hours</numerusform></translation></message>
    <message><source>View only</source><translation>View only</translation></message>
    <message><source>The browser can watch sessions but not type or start new ones</source><translation>The browser can watch sessions but not type or start new ones</translation></message>
    <message><source>Through the Nuvrel server</source><translation>Through the Nuvrel server</translation></message>
    <message><source>Works with the phone locked. Servers must be reachable from the internet; the Nuvrel server passes the encrypted stream and sees only addresses.</source><translation>Works with the phone locked. Servers must be reachable from the internet; the Nuvrel server passes the encrypted stream and sees only addresses.</translation></message>
    <message><source>Through this phone</source><translation>Through this phone</translation></message>
    <message><source>Also for servers on this phone's network. Keep this app open with the screen on while you use the browser.</source><translation>Also for servers on this phone's network. Keep this app open with the screen on while you use the browser.</translation></message>
    <message><source>No server with persistent sessions (Nuvrel agent) reached directly — browsers can only open those.</source><translation>No server with persistent sessions (Nuvrel agent) reached directly — browsers can only open those.</translation></message>
    <message><source>This server could not vouch for the browser to the Nuvrel server (no connection to %1, or it reaches the internet from another address). Choose “Through this phone”.</source><translation>This server could not vouch for the browser to the Nuvrel server (no connection to %1, or it reaches the internet from another address). Choose “Through this phone”.</translation></message>
    <message><source>Let in</source><translation>Let in</translation></message>
    <message><source>Start the bridge</source><translation>Start the bridge</translation></message>
    <message><source>Browsers you let in from this phone. Disconnect ends their connections at once and removes their keys from the servers; access also ends on its own at the time shown.</source><translation>Browsers you let in from this phone. Disconnect ends their connections at once and removes their keys from the servers; access also ends on its own at the time shown.</translation></message>
    <message><source>No browsers. To let one in, open %1 on the computer and scan its code.</source><translation>No browsers. To let one in, open %1 on the computer and scan its code.</translation></message>
    <message><source>until %1</source><translation>until %1</translation></message>
    <message numerus="yes"><source>%n servers</source><translation><numerusform>%n server</numerusform><numerusform>%n servers</numerusform></translation></message>
    <message><source>Disconnect</source><translation>Disconnect</translation></message>
    <message><source>The Nuvrel server could not be reached: open connections may last until it is.</source><translation>The Nuvrel server could not be reached: open connections may last until it is.</translation></message>
    <message><source>The Nuvrel server could not be reached: open connections may last until it is. The keys were removed from the servers.</source><translation>The Nuvrel server could not be reached: open connections may last until it is. The keys were removed from the servers.</translation></message>
    <message numerus="yes"><source>The key could not be removed from %n servers yet; it is tried again when the list of browsers is opened.</source><translation><numerusform>The key could not be removed from %n server yet; it is tried again when the list of browsers is opened.</numerusform><numerusform>The key could not be removed from %n servers yet; it is tried again when the list of browsers is opened.</numerusform></translation></message>
    <message><source>Bridge for a browser</source><translation>Bridge for a browser</translation></message>
    <message><source>Access ended: the browser disconnected or the time ran out. Its keys were removed from the servers.</source><translation>Access ended: the browser disconnected or the time ran out. Its keys were removed from the servers.</translation></message>
    <message><source>Connecting to the Nuvrel server…</source><translation>Connecting to the Nuvrel server…</translation></message>
    <message><source>Ready — waiting for the browser</source><translation>Ready — waiting for the browser</translation></message>
    <message numerus="yes"><source>%n connections</source><translation><numerusform>%n connection</numerusform><numerusform>%n connections</numerusform></translation></message>
    <message><source>The browser's encrypted connections go through this phone. Keep this screen open; leaving it pauses them.</source><translation>The browser's encrypted connections go through this phone. Keep this screen open; leaving it pauses them.</translation></message>
    <message numerus="yes"><source>Access ended: the browser disconnected or the time ran out. Its key could not be removed from %n servers yet; it is tried again when the list of browsers is opened.</source><translation><numerusform>Access ended: the browser disconnected or the time ran out. Its key could not be removed from %n server yet; it is tried again when the list of browsers is opened.</numerusform><numerusform>Access ended: the browser disconnected or the time ran out. Its key could not be removed from %n servers yet; it is tried again when the list of browsers is opened.</numerusform></translation></message>
    <message><source>The system's credential storage holds this app's device key and passwords but does not answer (%1). Nothing was changed. Make sure it is running and unlocked, then try again.</source><translation>The system's credential storage holds this app's device key and passwords but does not answer (%1). Nothing was changed. Make sure it is running and unlocked, then try again.</translation></message>
    <message><source>Secrets saved while the system's credential storage did not answer differ from the ones it holds. Its own were kept; the file was kept as “%1”.</source><translation>Secrets saved while the system's credential storage did not answer differ from the ones it holds. Its own were kept; the file was kept as “%1”.</translation></message>
    <message><source>The app PIN cannot be read (%1). Nothing was counted; try again.</source><translation>The app PIN cannot be read (%1). Nothing was counted; try again.</translation></message>
    <message><source>No app PIN is stored, so none can be checked.</source><translation>No app PIN is stored, so none can be checked.</translation></message>
    <message><source>OpenSSH (ed25519, ECDSA, RSA) and PuTTY .ppk keys, with or without a passphrase. An imported key was a file, so copies of it may exist elsewhere; the app keeps it in its secure storage. The device key was made on this device and was never a file; its private key is kept in %1.</source><translation>OpenSSH (ed25519, ECDSA, RSA) and PuTTY .ppk keys, with or without a passphrase. An imported key was a file, so copies of it may exist elsewhere; the app keeps it in its secure storage. The device key was made on this device and was never a file; its private key is kept in %1.</translation></message>
    <message><source>OpenSSH (ed25519, ECDSA, RSA) and PuTTY .ppk keys, with or without a passphrase. An imported key was a file, so copies of it may exist elsewhere. This computer has no secure storage, so the app keeps imported keys in a file in its folder: a key with a passphrase stays encrypted with it, and the app asks for the passphrase once each time it runs, when the key is first used; a key without a passphrase is kept there unencrypted. The device key is safer: it is created in secure hardware and never leaves it.</source><translation>OpenSSH (ed25519, ECDSA, RSA) and PuTTY .ppk keys, with or without a passphrase. An imported key was a file, so copies of it may exist elsewhere. This computer has no secure storage, so the app keeps imported keys in a file in its folder: a key with a passphrase stays encrypted with it, and the app asks for the passphrase once each time it runs, when the key is first used; a key without a passphrase is kept there unencrypted. The device key is safer: it is created in secure hardware and never leaves it.</translation></message>
    <message><source>OpenSSH (ed25519, ECDSA, RSA) and PuTTY .ppk keys, with or without a passphrase. An imported key was a file, so copies of it may exist elsewhere. This computer has no secure storage, so the app keeps imported keys in a file in its folder: a key with a passphrase stays encrypted with it, and the app asks for the passphrase once each time it runs, when the key is first used; a key without a passphrase is kept there unencrypted. The device key was made on this device and was never a file; its private key is kept in %1.</source><translation>OpenSSH (ed25519, ECDSA, RSA) and PuTTY .ppk keys, with or without a passphrase. An imported key was a file, so copies of it may exist elsewhere. This computer has no secure storage, so the app keeps imported keys in a file in its folder: a key with a passphrase stays encrypted with it, and the app asks for the passphrase once each time it runs, when the key is first used; a key without a passphrase is kept there unencrypted. The device key was made on this device and was never a file; its private key is kept in %1.</translation></message>
    <message><source>System unlock is not available on this computer, so the app lock was turned off without it.</source><translation>System unlock is not available on this computer, so the app lock was turned off without it.</translation></message>
</context>
<context>
    <name>Kit</name>
    <message><source>Dismiss</source><translation>Dismiss</translation></message>
</context>
<context>
    <name>StartupErrorView</name>
    <message><source>Try again</source><translation>Try again</translation></message>
    <message><source>Nuvrel SSH could not start</source><translation>Nuvrel SSH could not start</translation></message>
    <message><source>Keep the damaged file aside and start</source><translation>Keep the damaged file aside and start</translation></message>
    <message><source>“%1” in the folder “%2” holds this device's key, the saved passwords and the app lock. Started without it, the app makes a new device key: every server that let this device in must be paired again, and the passwords entered again. The file is not deleted: it is kept beside it as “%3”, and the app starts without it.</source><translation>“%1” in the folder “%2” holds this device's key, the saved passwords and the app lock. Started without it, the app makes a new device key: every server that let this device in must be paired again, and the passwords entered again. The file is not deleted: it is kept beside it as “%3”, and the app starts without it.</translation></message>
    <message><source>The app starts without “%1” in the folder “%2”: what it holds is not shown. The file is not deleted: it is kept beside it as “%3”.</source><translation>The app starts without “%1” in the folder “%2”: what it holds is not shown. The file is not deleted: it is kept beside it as “%3”.</translation></message>
    <message><source>Cancel</source><translation>Cancel</translation></message>
    <message><source>Keep it aside and start</source><translation>Keep it aside and start</translation></message>
</context>
</TS>
