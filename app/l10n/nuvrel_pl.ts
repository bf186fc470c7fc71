<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl_PL" sourcelanguage="en">
<context>
    <name>AppLocalizations</name>
    <message><source>Unknown error</source><translation>Nieznany błąd</translation></message>
    <message><source>Something went wrong in the app — please try again</source><translation>Coś poszło nie tak w aplikacji — spróbuj ponownie</translation></message>
    <message><source>Connection failed — check the address, port and network</source><translation>Nie udało się połączyć — sprawdź adres, port i sieć</translation></message>
    <message><source>The connection was cancelled.</source><translation>Połączenie zostało anulowane.</translation></message>
    <message><source>The connection to the server was closed.</source><translation>Połączenie z serwerem zostało zamknięte.</translation></message>
    <message><source>The SSH handshake with the server failed. Check the address and port.</source><translation>Uzgadnianie połączenia SSH z serwerem nie powiodło się. Sprawdź adres i port.</translation></message>
    <message><source>The connection broke off during login.</source><translation>Połączenie zostało przerwane podczas logowania.</translation></message>
    <message><source>Login to the server failed.</source><translation>Logowanie na serwerze nie powiodło się.</translation></message>
    <message><source>The server refused to open a channel.</source><translation>Serwer odmówił otwarcia kanału.</translation></message>
    <message><source>The server refused the port forward.</source><translation>Serwer odmówił przekierowania portu.</translation></message>
    <message><source>The server gave an answer the app cannot use.</source><translation>Serwer dał odpowiedź, której aplikacja nie może użyć.</translation></message>
    <message><source>The connection could not be set up on this computer (%1).</source><translation>Nie można przygotować połączenia na tym komputerze (%1).</translation></message>
    <message><source>The agent on the server did not answer.</source><translation>Agent na serwerze nie odpowiedział.</translation></message>
    <message><source>The agent on the server gave an answer the app cannot read (%1) — update the nuvrel-ssh agent.</source><translation>Agent na serwerze dał odpowiedź, której aplikacja nie potrafi odczytać (%1) — zaktualizuj agenta nuvrel-ssh.</translation></message>
    <message><source>The device key failed: %1</source><translation>Klucz urządzenia zawiódł: %1</translation></message>
    <message><source>The app lock failed: %1</source><translation>Blokada aplikacji zawiodła: %1</translation></message>
    <message><source>The server has no address — add one in the server's settings</source><translation>Serwer nie ma adresu — dodaj go w ustawieniach serwera</translation></message>
    <message><source>The server doesn't respond — check the address, port and network</source><translation>Serwer nie odpowiada — sprawdź adres, port i sieć</translation></message>
    <message><source>Can't reach the server — check the address, port and network</source><translation>Nie można połączyć się z serwerem — sprawdź adres, port i sieć</translation></message>
    <message><source>The server did not finish the SSH handshake in time. Check the address and port.</source><translation>Serwer nie zakończył na czas uzgadniania połączenia SSH. Sprawdź adres i port.</translation></message>
    <message><source>Server key not trusted — connection cancelled.</source><translation>Klucz serwera nie został uznany za zaufany — połączenie anulowano.</translation></message>
    <message><source>The server key has changed! Expected %1, got %2. Connection stopped — this may be a man-in-the-middle attack.</source><translation>Klucz serwera się zmienił! Oczekiwano %1, otrzymano %2. Połączenie przerwano — to może być atak typu man-in-the-middle.</translation></message>
    <message><source>The server rejected the login for this user. Check that the account may log in over SSH (AllowUsers, PermitRootLogin) — or pair again as a regular user.</source><translation>Serwer odrzucił logowanie tego użytkownika. Sprawdź, czy to konto może logować się przez SSH (AllowUsers, PermitRootLogin) — albo sparuj ponownie jako zwykły użytkownik.</translation></message>
    <message><source>This is not a Nuvrel SSH pairing code</source><translation>To nie jest kod parowania Nuvrel SSH</translation></message>
    <message><source>Unsupported code version — update the app</source><translation>Nieobsługiwana wersja kodu — zaktualizuj aplikację</translation></message>
    <message><source>The pairing code is damaged — run “nuvrel-ssh” on the server again</source><translation>Kod parowania jest uszkodzony — uruchom ponownie „nuvrel-ssh” na serwerze</translation></message>
    <message><source>The pairing code has expired — run “nuvrel-ssh” on the server again and scan the new one</source><translation>Kod parowania wygasł — uruchom ponownie „nuvrel-ssh” na serwerze i zeskanuj nowy</translation></message>
    <message><source>This pairing code was already used — generate a new one on the server</source><translation>Ten kod parowania został już użyty — wygeneruj nowy na serwerze</translation></message>
    <message><source>The server could not store the device key (permissions of ~/.ssh?)</source><translation>Serwer nie mógł zapisać klucza urządzenia (uprawnienia ~/.ssh?)</translation></message>
    <message><source>the server rejected pairing (%1)</source><translation>serwer odrzucił parowanie (%1)</translation></message>
    <message><source>unexpected server response — update the nuvrel-ssh agent</source><translation>nieoczekiwana odpowiedź serwera — zaktualizuj agenta nuvrel-ssh</translation></message>
    <message><source>This needs agent 0.1.25 or newer on the server (nuvrel-ssh update).</source><translation>Do tego potrzebny jest agent w wersji 0.1.25 lub nowszej na serwerze (nuvrel-ssh update).</translation></message>
    <message><source>Unsupported key file: %1</source><translation>Nieobsługiwany plik klucza: %1</translation></message>
    <message><source>Wrong passphrase</source><translation>Błędne hasło klucza</translation></message>
    <message><source>Passphrase required</source><translation>Wymagane hasło klucza</translation></message>
    <message><source>The secrets file %1 cannot be read (%2). It was left as it is.</source><translation>Nie można odczytać pliku sekretów %1 (%2). Plik pozostawiono bez zmian.</translation></message>
    <message><source>The secrets file %1 is damaged. It was left as it is.</source><translation>Plik sekretów %1 jest uszkodzony. Plik pozostawiono bez zmian.</translation></message>
    <message><source>The secrets file %1 cannot be written (%2).</source><translation>Nie można zapisać pliku sekretów %1 (%2).</translation></message>
    <message><source>The stored secret “%1” is damaged.</source><translation>Zapisany sekret „%1” jest uszkodzony.</translation></message>
    <message><source>The system's credential storage failed: %1</source><translation>Systemowy magazyn poświadczeń zawiódł: %1</translation></message>
    <message><source>The hardware key failed: %1</source><translation>Klucz sprzętowy zawiódł: %1</translation></message>
    <message><source>Diagnostic log</source><translation>Dziennik diagnostyczny</translation></message>
    <message><source>Should the app send a diagnostic log to your server running the agent?</source><translation>Czy aplikacja ma wysyłać dziennik diagnostyczny na Twój serwer, na którym działa agent?</translation></message>
    <message><source>What it contains: connection events (connect, disconnect, resume), errors, timings and character counts. Never terminal content, passwords, keys or typed text.</source><translation>Co zawiera: zdarzenia połączeń (połączenie, rozłączenie, wznowienie), błędy, czasy i liczby znaków. Nigdy zawartości terminala, haseł, kluczy ani wpisanego tekstu.</translation></message>
    <message><source>Where it goes: only to your server, into ~/.local/state/nuvrel-ssh/app.log. It is never sent to us or anyone else.</source><translation>Dokąd trafia: tylko na Twój serwer, do pliku ~/.local/state/nuvrel-ssh/app.log. Nigdy nie jest wysyłany do nas ani do nikogo innego.</translation></message>
    <message><source>Why: when something breaks, you can look at the file or attach it to a support request.</source><translation>Po co: gdy coś przestanie działać, możesz zajrzeć do tego pliku albo dołączyć go do zgłoszenia do pomocy technicznej.</translation></message>
    <message><source>You can change this any time: Settings → Diagnostics.</source><translation>Możesz to zmienić w każdej chwili: Ustawienia → Diagnostyka.</translation></message>
    <message><source>Don't send</source><translation>Nie wysyłaj</translation></message>
    <message><source>Turn on</source><translation>Włącz</translation></message>
    <message><source>Diagnostics</source><translation>Diagnostyka</translation></message>
    <message><source>Copy</source><translation>Kopiuj</translation></message>
    <message><source>Send diagnostic log to my server</source><translation>Wysyłaj dziennik diagnostyczny na mój serwer</translation></message>
    <message><source>Saved by the agent in ~/.local/state/nuvrel-ssh/app.log. Contains only events (connects, errors, key counts) — never terminal content, passwords or typed text.</source><translation>Agent zapisuje go w ~/.local/state/nuvrel-ssh/app.log. Zawiera tylko zdarzenia (połączenia, błędy, liczby klawiszy) — nigdy zawartości terminala, haseł ani wpisanego tekstu.</translation></message>
    <message numerus="yes"><source>Delete %n items?</source><translation><numerusform>Usunąć %n elementu?</numerusform><numerusform>Usunąć %n elementy?</numerusform><numerusform>Usunąć %n elementów?</numerusform></translation></message>
    <message numerus="yes"><source>“%1” can open %n servers.</source><translation><numerusform>„%1” może otworzyć %n serwer.</numerusform><numerusform>„%1” może otworzyć %n serwery.</numerusform><numerusform>„%1” może otworzyć %n serwerów.</numerusform></translation></message>
    <message numerus="yes"><source>Sent %n servers to %1.</source><translation><numerusform>Wysłano %n serwer na: %1.</numerusform><numerusform>Wysłano %n serwery na: %1.</numerusform><numerusform>Wysłano %n serwerów na: %1.</numerusform></translation></message>
    <message numerus="yes"><source>Added %n servers from %1</source><translation><numerusform>Dodano %n serwer od: %1</numerusform><numerusform>Dodano %n serwery od: %1</numerusform><numerusform>Dodano %n serwerów od: %1</numerusform></translation></message>
    <message><source>Cancel</source><translation>Anuluj</translation></message>
    <message><source>Save</source><translation>Zapisz</translation></message>
    <message><source>OK</source><translation>OK</translation></message>
    <message><source>Back</source><translation>Wstecz</translation></message>
    <message><source>Add server</source><translation>Dodaj serwer</translation></message>
    <message><source>Search servers</source><translation>Szukaj serwerów</translation></message>
    <message><source>No server matches “%1”</source><translation>Żaden serwer nie pasuje do „%1”</translation></message>
    <message><source>persistent sessions</source><translation>sesje trwałe</translation></message>
    <message><source>Edit</source><translation>Edytuj</translation></message>
    <message><source>Delete</source><translation>Usuń</translation></message>
    <message><source>Delete %1?</source><translation>Usunąć %1?</translation></message>
    <message><source>To revoke access on the server, run “nuvrel-ssh revoke”.</source><translation>Aby odebrać dostęp na serwerze, uruchom „nuvrel-ssh revoke”.</translation></message>
    <message><source>No servers yet</source><translation>Nie masz jeszcze serwerów</translation></message>
    <message><source>Install the nuvrel-ssh agent on your server, run “nuvrel-ssh” as your normal user and scan the QR code — or add a server manually, like in any SSH client.</source><translation>Zainstaluj agenta nuvrel-ssh na serwerze, uruchom „nuvrel-ssh” jako zwykły użytkownik i zeskanuj kod QR — albo dodaj serwer ręcznie, jak w każdym kliencie SSH.</translation></message>
    <message><source>Add manually</source><translation>Dodaj ręcznie</translation></message>
    <message><source>plain SSH, no agent</source><translation>zwykłe SSH, bez agenta</translation></message>
    <message><source>Device public key</source><translation>Klucz publiczny urządzenia</translation></message>
    <message><source>For servers without the agent, add it to ~/.ssh/authorized_keys:</source><translation>Na serwerach bez agenta dodaj go do ~/.ssh/authorized_keys:</translation></message>
    <message><source>Private key: %1</source><translation>Klucz prywatny: %1</translation></message>
    <message><source>Copied</source><translation>Skopiowano</translation></message>
    <message><source>Secure Enclave, cannot be exported</source><translation>Secure Enclave, nie można go wyeksportować</translation></message>
    <message><source>StrongBox security chip, cannot be exported</source><translation>układ bezpieczeństwa StrongBox, nie można go wyeksportować</translation></message>
    <message><source>secure hardware (TEE), cannot be exported</source><translation>bezpieczny sprzęt (TEE), nie można go wyeksportować</translation></message>
    <message><source>TPM security chip, cannot be exported</source><translation>układ bezpieczeństwa TPM, nie można go wyeksportować</translation></message>
    <message><source>encrypted system storage (no secure hardware on this device)</source><translation>zaszyfrowany magazyn systemowy (brak bezpiecznego sprzętu w tym urządzeniu)</translation></message>
    <message><source>Edit server</source><translation>Edytuj serwer</translation></message>
    <message><source>New server</source><translation>Nowy serwer</translation></message>
    <message><source>Name</source><translation>Nazwa</translation></message>
    <message><source>Address (several, comma-separated)</source><translation>Adres (kilka, oddzielonych przecinkami)</translation></message>
    <message><source>Enter an address</source><translation>Podaj adres</translation></message>
    <message><source>Port</source><translation>Port</translation></message>
    <message><source>Port 1–65535</source><translation>Port 1–65535</translation></message>
    <message><source>User</source><translation>Użytkownik</translation></message>
    <message><source>Enter a user</source><translation>Podaj użytkownika</translation></message>
    <message><source>Password</source><translation>Hasło</translation></message>
    <message><source>Device key</source><translation>Klucz urządzenia</translation></message>
    <message><source>Key file</source><translation>Plik klucza</translation></message>
    <message><source>Leave empty to keep</source><translation>Zostaw puste, aby nie zmieniać</translation></message>
    <message><source>Stored in this device's secure storage</source><translation>Przechowywane w bezpiecznym magazynie tego urządzenia</translation></message>
    <message><source>No imported key</source><translation>Brak zaimportowanego klucza</translation></message>
    <message><source>Copy the public key with the key icon on the server list.</source><translation>Skopiuj klucz publiczny ikoną klucza na liście serwerów.</translation></message>
    <message><source>Through server (jump host)</source><translation>Przez serwer (host pośredni)</translation></message>
    <message><source>Connects to the jump host first and reaches this server through it (ProxyJump). Both host keys are checked.</source><translation>Najpierw łączy się z hostem pośrednim i przez niego dociera do tego serwera (ProxyJump). Sprawdzane są klucze obu serwerów.</translation></message>
    <message><source>Directly</source><translation>Bezpośrednio</translation></message>
    <message><source>Persistent sessions via nuvrel-ssh agent</source><translation>Sesje trwałe przez agenta nuvrel-ssh</translation></message>
    <message><source>Requires the agent installed on the server</source><translation>Wymaga agenta zainstalowanego na serwerze</translation></message>
    <message><source>Attach to tmux</source><translation>Dołącz do tmux</translation></message>
    <message><source>Keeps the session across disconnects without the agent (needs tmux)</source><translation>Zachowuje sesję mimo rozłączeń, bez agenta (wymaga tmux)</translation></message>
    <message><source>Terminal colors</source><translation>Kolory terminala</translation></message>
    <message><source>As in Settings</source><translation>Jak w ustawieniach</translation></message>
    <message><source>Tunnels (port forwarding)</source><translation>Tunele (przekierowanie portów)</translation></message>
    <message><source>Local -L, remote -R and SOCKS -D; on 127.0.0.1 unless switched</source><translation>Lokalne -L, zdalne -R i SOCKS -D; na 127.0.0.1, chyba że to zmienisz</translation></message>
    <message><source>Started by hand</source><translation>Uruchamiany ręcznie</translation></message>
    <message><source>Session templates</source><translation>Szablony sesji</translation></message>
    <message><source>A name, start folder and command for new persistent sessions</source><translation>Nazwa, katalog startowy i polecenie dla nowych sesji trwałych</translation></message>
    <message><source>Trusted server key</source><translation>Zaufany klucz serwera</translation></message>
    <message><source>Forget</source><translation>Zapomnij</translation></message>
    <message><source>Discard unsaved changes?</source><translation>Odrzucić niezapisane zmiany?</translation></message>
    <message><source>Keep editing</source><translation>Edytuj dalej</translation></message>
    <message><source>Discard</source><translation>Odrzuć</translation></message>
    <message><source>Add tunnel</source><translation>Dodaj tunel</translation></message>
    <message><source>Edit tunnel</source><translation>Edytuj tunel</translation></message>
    <message><source>Local -L</source><translation>Lokalny -L</translation></message>
    <message><source>Remote -R</source><translation>Zdalny -R</translation></message>
    <message><source>SOCKS -D</source><translation>SOCKS -D</translation></message>
    <message><source>A port on this device leads to a host and port as seen from the server.</source><translation>Port na tym urządzeniu prowadzi do hosta i portu widzianych z serwera.</translation></message>
    <message><source>A port on the server leads to a host and port as seen from this device.</source><translation>Port na serwerze prowadzi do hosta i portu widzianych z tego urządzenia.</translation></message>
    <message><source>A SOCKS5 proxy on this device (no password). Apps choose the target; traffic leaves from the server.</source><translation>Proxy SOCKS5 na tym urządzeniu (bez hasła). Aplikacje same wybierają cel; ruch wychodzi z serwera.</translation></message>
    <message><source>Port on the server</source><translation>Port na serwerze</translation></message>
    <message><source>Port on this device</source><translation>Port na tym urządzeniu</translation></message>
    <message><source>Target host</source><translation>Host docelowy</translation></message>
    <message><source>Target port</source><translation>Port docelowy</translation></message>
    <message><source>Start with the session</source><translation>Uruchamiaj razem z sesją</translation></message>
    <message><source>Listen on all interfaces (0.0.0.0)</source><translation>Nasłuchuj na wszystkich interfejsach (0.0.0.0)</translation></message>
    <message><source>Anyone who can reach this port over the network can then use the tunnel. Leave it off unless you need it.</source><translation>Każdy, kto dotrze do tego portu przez sieć, będzie mógł wtedy korzystać z tunelu. Nie włączaj tego, jeśli nie musisz.</translation></message>
    <message><source>Port 1024–65535</source><translation>Port 1024–65535</translation></message>
    <message><source>Add template</source><translation>Dodaj szablon</translation></message>
    <message><source>Edit template</source><translation>Edytuj szablon</translation></message>
    <message><source>Start folder (optional)</source><translation>Katalog startowy (opcjonalnie)</translation></message>
    <message><source>Run at start (optional)</source><translation>Uruchom na starcie (opcjonalnie)</translation></message>
    <message><source>Up to 32 characters: letters, digits, . _ -</source><translation>Do 32 znaków: litery, cyfry, . _ -</translation></message>
    <message><source>Default</source><translation>Domyślny</translation></message>
    <message><source>Light</source><translation>Jasny</translation></message>
    <message><source>Connecting…</source><translation>Łączenie…</translation></message>
    <message><source>Reconnecting…</source><translation>Ponowne łączenie…</translation></message>
    <message><source>Connecting… (%1)</source><translation>Łączenie… (%1)</translation></message>
    <message><source>Reconnecting… (%1)</source><translation>Ponowne łączenie… (%1)</translation></message>
    <message><source>Now</source><translation>Teraz</translation></message>
    <message><source>Close</source><translation>Zamknij</translation></message>
    <message><source>Connect again</source><translation>Połącz ponownie</translation></message>
    <message><source>New session</source><translation>Nowa sesja</translation></message>
    <message><source>Paste</source><translation>Wklej</translation></message>
    <message><source>The server rejected the password. Open the server again to enter it — the app does not retry by itself, so the server does not block your IP.</source><translation>Serwer odrzucił hasło. Otwórz serwer ponownie, aby je wpisać — aplikacja nie ponawia prób sama, więc serwer nie zablokuje Twojego adresu IP.</translation></message>
    <message><source>The server no longer accepts this device (access was revoked or its key changed). Pair it again: run nuvrel-ssh pair on the server.</source><translation>Serwer nie akceptuje już tego urządzenia (dostęp cofnięto albo zmienił się jego klucz). Sparuj je ponownie: uruchom nuvrel-ssh pair na serwerze.</translation></message>
    <message><source>Finished: %1 (%2)</source><translation>Zakończono: %1 (%2)</translation></message>
    <message><source>session no longer exists — starting a new one</source><translation>sesja już nie istnieje — uruchamiam nową</translation></message>
    <message><source>reconnected</source><translation>połączono ponownie</translation></message>
    <message><source>reconnected — new shell; enable tmux or the agent to keep sessions</source><translation>połączono ponownie — nowa powłoka; włącz tmux lub agenta, aby zachowywać sesje</translation></message>
    <message><source>this session is no longer shared with you</source><translation>ta sesja nie jest już Ci udostępniana</translation></message>
    <message><source>the session ended (e.g. the server restarted) and this server does not keep interrupted sessions (history = off in ~/.config/nuvrel-ssh/config) — starting a new one</source><translation>sesja się zakończyła (np. serwer uruchomiono ponownie), a ten serwer nie przechowuje przerwanych sesji (history = off w ~/.config/nuvrel-ssh/config) — uruchamiam nową</translation></message>
    <message><source>nuvrel-ssh is not installed on this server (or not on its PATH) — see “How to install the agent”</source><translation>nuvrel-ssh nie jest zainstalowany na tym serwerze (albo nie ma go w PATH) — zobacz „Jak zainstalować agenta”</translation></message>
    <message><source>tmux is not installed on this server (or not on its PATH) — install it, or turn tmux off for this host</source><translation>tmux nie jest zainstalowany na tym serwerze (albo nie ma go w PATH) — zainstaluj go albo wyłącz tmux dla tego serwera</translation></message>
    <message><source>paste not sent: %1 MiB is more than the %2 MiB that can wait to be sent at once</source><translation>wklejony tekst nie został wysłany: %1 MiB to więcej niż %2 MiB, które mogą naraz czekać na wysłanie</translation></message>
    <message><source>Password rejected</source><translation>Hasło odrzucone</translation></message>
    <message><source>Password for %1 on %2. It is saved on this device.</source><translation>Hasło użytkownika %1 na serwerze %2. Zostanie zapisane na tym urządzeniu.</translation></message>
    <message><source>The server rejected the password for %1 on %2. Enter it again — it replaces the saved one.</source><translation>Serwer %2 odrzucił hasło użytkownika %1. Wpisz je ponownie — zastąpi zapisane.</translation></message>
    <message><source>Connect</source><translation>Połącz</translation></message>
    <message><source>First connection to %1.</source><translation>Pierwsze połączenie z %1.</translation></message>
    <message><source>Server key (%1):</source><translation>Klucz serwera (%1):</translation></message>
    <message><source>Compare with the output of “ssh-keygen -lf %1” on the server.</source><translation>Porównaj z wynikiem polecenia „ssh-keygen -lf %1” na serwerze.</translation></message>
    <message><source>Trust</source><translation>Zaufaj</translation></message>
    <message><source>Key bar</source><translation>Pasek klawiszy</translation></message>
    <message><source>Defaults</source><translation>Domyślne</translation></message>
    <message><source>Two rows</source><translation>Dwa rzędy</translation></message>
    <message><source>Drag to reorder; ✕ removes a key.</source><translation>Przeciągnij, aby zmienić kolejność; ✕ usuwa klawisz.</translation></message>
    <message><source>Add key</source><translation>Dodaj klawisz</translation></message>
    <message><source>Remove key</source><translation>Usuń klawisz</translation></message>
    <message><source>Arrow keys</source><translation>Klawisze strzałek</translation></message>
    <message><source>Mouse wheel</source><translation>Kółko myszy</translation></message>
    <message><source>Servers</source><translation>Serwery</translation></message>
    <message><source>New tab</source><translation>Nowa karta</translation></message>
    <message><source>Close tab</source><translation>Zamknij kartę</translation></message>
    <message><source>Close all tabs?</source><translation>Zamknąć wszystkie karty?</translation></message>
    <message numerus="yes"><source>%n tabs are open. Agent sessions keep running on the server; plain SSH shells end.</source><translation><numerusform>Otwartych kart: %n. Sesje agenta działają dalej na serwerze; zwykłe powłoki SSH się zakończą.</numerusform><numerusform>Otwartych kart: %n. Sesje agenta działają dalej na serwerze; zwykłe powłoki SSH się zakończą.</numerusform><numerusform>Otwartych kart: %n. Sesje agenta działają dalej na serwerze; zwykłe powłoki SSH się zakończą.</numerusform></translation></message>
    <message><source>The stored app PIN is damaged and cannot be checked.</source><translation>Zapisany PIN aplikacji jest uszkodzony i nie można go sprawdzić.</translation></message>
    <message><source>At start and every 12 hours. Only signed updates are installed.</source><translation>Przy starcie i co 12 godzin. Instalowane są tylko podpisane aktualizacje.</translation></message>
    <message><source>Checking for updates…</source><translation>Sprawdzanie aktualizacji…</translation></message>
    <message><source>You have the latest version</source><translation>Masz najnowszą wersję</translation></message>
    <message><source>New version %1 is available</source><translation>Jest nowa wersja %1</translation></message>
    <message><source>Downloading update… %1%</source><translation>Pobieranie aktualizacji… %1%</translation></message>
    <message><source>Installing update…</source><translation>Instalowanie aktualizacji…</translation></message>
    <message><source>The installer is open — drag Nuvrel SSH to Applications.</source><translation>Instalator jest otwarty — przeciągnij Nuvrel SSH do folderu Aplikacje.</translation></message>
    <message><source>Invalid update signature — nothing was installed</source><translation>Nieprawidłowy podpis aktualizacji — nic nie zainstalowano</translation></message>
    <message><source>The download is damaged (checksum) — nothing was installed</source><translation>Pobrany plik jest uszkodzony (suma kontrolna) — nic nie zainstalowano</translation></message>
    <message><source>The installer failed — download the new version from the website</source><translation>Instalator zawiódł — pobierz nową wersję ze strony internetowej</translation></message>
    <message><source>Could not reach the update server</source><translation>Nie można połączyć się z serwerem aktualizacji</translation></message>
    <message><source>Later</source><translation>Później</translation></message>
    <message><source>Download and install</source><translation>Pobierz i zainstaluj</translation></message>
    <message><source>Check for updates</source><translation>Sprawdzaj aktualizacje</translation></message>
    <message><source>Updates come from the store this app was installed from</source><translation>Aktualizacje przychodzą ze sklepu, z którego zainstalowano aplikację</translation></message>
    <message><source>Automatic updates are turned off in this test build</source><translation>Automatyczne aktualizacje są wyłączone w tej wersji testowej</translation></message>
    <message><source>Install automatically at start</source><translation>Instaluj automatycznie przy starcie</translation></message>
    <message><source>When no session is open; the app restarts in the new version.</source><translation>Gdy żadna sesja nie jest otwarta; aplikacja uruchomi się ponownie w nowej wersji.</translation></message>
    <message><source>Check now</source><translation>Sprawdź teraz</translation></message>
    <message><source>Installing the update closes every open tab and file transfer. Agent sessions keep running on the server; plain SSH shells end.</source><translation>Instalacja aktualizacji zamyka wszystkie otwarte karty i transfery plików. Sesje agenta działają dalej na serwerze; zwykłe powłoki SSH zostaną zakończone.</translation></message>
</context>
<context>
    <name>Kit</name>
    <message><source>Dismiss</source><translation>Zamknij</translation></message>
</context>
<context>
    <name>StartupErrorView</name>
    <message><source>Nuvrel SSH could not start</source><translation>Nie udało się uruchomić Nuvrel SSH</translation></message>
</context>
</TS>
