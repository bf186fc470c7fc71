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
    <message><source>The server did not accept the password. Check it and try again.</source><translation>Serwer nie przyjął hasła. Sprawdź je i spróbuj ponownie.</translation></message>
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
    <message><source>“%1” in the folder “%2” can be neither read nor copied aside (%3). It was left as it is.</source><translation>Pliku „%1” w folderze „%2” nie można ani odczytać, ani skopiować na bok (%3). Pozostawiono go bez zmian.</translation></message>
    <message><source>The secrets file %1 is damaged. It was left as it is.</source><translation>Plik sekretów %1 jest uszkodzony. Plik pozostawiono bez zmian.</translation></message>
    <message><source>The secrets file %1 cannot be written (%2).</source><translation>Nie można zapisać pliku sekretów %1 (%2).</translation></message>
    <message><source>No such file or folder: %1</source><translation>Nie ma takiego pliku ani folderu: %1</translation></message>
    <message><source>Permission denied: %1</source><translation>Brak uprawnień: %1</translation></message>
    <message><source>Already exists: %1</source><translation>Już istnieje: %1</translation></message>
    <message><source>Not a folder: %1</source><translation>To nie jest folder: %1</translation></message>
    <message><source>A folder is in the way: %1</source><translation>Na drodze stoi folder: %1</translation></message>
    <message><source>This name cannot be used there: %1</source><translation>Tej nazwy nie można tam użyć: %1</translation></message>
    <message><source>%1 and %2 differ only in case and cannot share a folder there</source><translation>%1 i %2 różnią się tylko wielkością liter i nie mogą być tam w jednym folderze</translation></message>
    <message><source>No destination folder was chosen</source><translation>Nie wybrano folderu docelowego</translation></message>
    <message><source>The copy of %1 came out at a different size; it was not kept</source><translation>Kopia %1 ma inny rozmiar niż oryginał; nie została zachowana</translation></message>
    <message><source>%1 is damaged: writing it over in place stopped part-way. Retry to write it whole</source><translation>Plik %1 jest uszkodzony: nadpisywanie go w miejscu przerwało się przed końcem. Ponów, aby zapisać go w całości</translation></message>
    <message><source>The connection to the server was lost while working on %1</source><translation>Połączenie z serwerem zostało przerwane podczas pracy na %1</translation></message>
    <message><source>Cancelled: %1</source><translation>Anulowano: %1</translation></message>
    <message><source>Cannot use %1: %2</source><translation>Nie można użyć %1: %2</translation></message>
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
    <message><source>Connect with phone</source><translation>Połącz z telefonem</translation></message>
    <message><source>Get the servers and sessions of a phone that already has them</source><translation>Pobierz serwery i sesje z telefonu, który już je ma</translation></message>
    <message><source>On your phone open Nuvrel SSH → Add server → Scan QR code and scan this code.</source><translation>Na telefonie otwórz Nuvrel SSH → Dodaj serwer → Skanuj kod QR i zeskanuj ten kod.</translation></message>
    <message><source>No camera? On the phone choose “Send servers to another device” and type:</source><translation>Brak aparatu? Na telefonie wybierz „Wyślij serwery na inne urządzenie” i wpisz:</translation></message>
    <message><source>Valid for %1</source><translation>Ważny jeszcze %1</translation></message>
    <message><source>Waiting for the phone…</source><translation>Czekam na telefon…</translation></message>
    <message><source>Passwords are not transferred: this device logs in with its own key, which never leaves it. The phone adds that key to the servers you choose.</source><translation>Hasła nie są przesyłane: to urządzenie loguje się własnym kluczem, który nigdy go nie opuszcza. Telefon dodaje ten klucz do wybranych serwerów.</translation></message>
    <message><source>New code</source><translation>Nowy kod</translation></message>
    <message><source>Here this computer receives the servers saved on your phone.</source><translation>Tutaj ten komputer odbiera serwery zapisane w telefonie.</translation></message>
    <message><source>Then on your phone open Nuvrel SSH → Add server → Scan QR code and scan the code shown here.</source><translation>Potem na telefonie otwórz Nuvrel SSH → Dodaj serwer → Skanuj kod QR i zeskanuj kod, który pojawi się tutaj.</translation></message>
    <message><source>The code expired — show a new one on the new device.</source><translation>Kod wygasł — pokaż nowy na nowym urządzeniu.</translation></message>
    <message><source>The code is unknown, already used or expired.</source><translation>Kod jest nieznany, już użyty albo wygasł.</translation></message>
    <message><source>The data could not be verified (wrong code?).</source><translation>Nie udało się zweryfikować danych (zły kod?).</translation></message>
    <message><source>Relay not reachable: %1</source><translation>Brak połączenia z przekaźnikiem: %1</translation></message>
    <message><source>the connection was refused</source><translation>połączenie zostało odrzucone</translation></message>
    <message><source>its address could not be found — check the internet connection</source><translation>nie znaleziono jego adresu — sprawdź połączenie z internetem</translation></message>
    <message><source>the connection was closed</source><translation>połączenie zostało zamknięte</translation></message>
    <message><source>no answer in time</source><translation>brak odpowiedzi na czas</translation></message>
    <message><source>no network — check the internet connection</source><translation>brak sieci — sprawdź połączenie z internetem</translation></message>
    <message><source>the proxy did not let the connection through</source><translation>serwer proxy nie przepuścił połączenia</translation></message>
    <message><source>A server did not confirm the access.</source><translation>Jeden z serwerów nie potwierdził dostępu.</translation></message>
    <message><source>The device code is damaged — show a new code on the new device.</source><translation>Kod urządzenia jest uszkodzony — pokaż nowy kod na nowym urządzeniu.</translation></message>
    <message><source>The relay's certificate was not accepted: %1</source><translation>Nie zaakceptowano certyfikatu przekaźnika: %1</translation></message>
    <message><source>The relay's answer could not be read: %1</source><translation>Nie udało się odczytać odpowiedzi przekaźnika: %1</translation></message>
    <message><source>Servers from %1</source><translation>Serwery od: %1</translation></message>
    <message><source>Only the servers you tick are saved. Nothing connects by itself.</source><translation>Zapisane zostaną tylko zaznaczone serwery. Nic nie połączy się samo.</translation></message>
    <message><source>not added: its jump host was not sent along</source><translation>nie zostanie dodany: jego serwer pośredniczący nie został przesłany</translation></message>
    <message><source>new server</source><translation>nowy serwer</translation></message>
    <message><source>updates your “%1”:</source><translation>uzupełnia Twój serwer „%1”:</translation></message>
    <message><source>already saved as “%1” — nothing changes</source><translation>już zapisany jako „%1” — nic się nie zmienia</translation></message>
    <message><source>last session “%1”</source><translation>ostatnia sesja „%1”</translation></message>
    <message><source>session templates (with start commands)</source><translation>szablony sesji (z poleceniami startowymi)</translation></message>
    <message><source>Add selected</source><translation>Dodaj zaznaczone</translation></message>
    <message><source>Decline</source><translation>Odrzuć</translation></message>
    <message><source>Nothing was added.</source><translation>Nic nie dodano.</translation></message>
    <message><source>“%1” could not be read. It was kept as “%2” and the app started without it.</source><translation>Nie można odczytać pliku „%1”. Zachowano go jako „%2”, a aplikacja uruchomiła się bez niego.</translation></message>
    <message numerus="yes"><source>Left out %n unreadable entries of “%1”. The original file was kept as “%2”.</source><translation><numerusform>Pominięto %n nieczytelny wpis pliku „%1”. Oryginalny plik zachowano jako „%2”.</numerusform><numerusform>Pominięto %n nieczytelne wpisy pliku „%1”. Oryginalny plik zachowano jako „%2”.</numerusform><numerusform>Pominięto %n nieczytelnych wpisów pliku „%1”. Oryginalny plik zachowano jako „%2”.</numerusform></translation></message>
    <message numerus="yes"><source>“%1” ends in the middle: %n entries could not be read, and any that followed it are missing.</source><translation><numerusform>Plik „%1” urywa się w połowie: nie udało się odczytać %n wpisu, a wszystkie, które po nim następowały, przepadły.</numerusform><numerusform>Plik „%1” urywa się w połowie: nie udało się odczytać %n wpisów, a wszystkie, które po nich następowały, przepadły.</numerusform><numerusform>Plik „%1” urywa się w połowie: nie udało się odczytać %n wpisów, a wszystkie, które po nich następowały, przepadły.</numerusform></translation></message>
    <message numerus="yes"><source>%n entries before that were kept, and the original file as “%1”.</source><translation><numerusform>Zachowano %n wcześniejszy wpis, a oryginalny plik jako „%1”.</numerusform><numerusform>Zachowano %n wcześniejsze wpisy, a oryginalny plik jako „%1”.</numerusform><numerusform>Zachowano %n wcześniejszych wpisów, a oryginalny plik jako „%1”.</numerusform></translation></message>
    <message><source>“%1” was damaged, but every entry in it could be read. The original file was kept as “%2”.</source><translation>Plik „%1” był uszkodzony, ale udało się odczytać wszystkie jego wpisy. Oryginalny plik zachowano jako „%2”.</translation></message>
    <message><source>Left out: %1.</source><translation>Pominięto: %1.</translation></message>
    <message><source>“%1”</source><translation>„%1”</translation></message>
    <message><source>Damaged files</source><translation>Uszkodzone pliki</translation></message>
    <message><source>Dismiss</source><translation>Zamknij</translation></message>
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
    <message><source>“%1” is not a server name or IP address</source><translation>„%1” nie jest nazwą serwera ani adresem IP</translation></message>
    <message><source>Port</source><translation>Port</translation></message>
    <message><source>Port 1–65535</source><translation>Port 1–65535</translation></message>
    <message><source>User</source><translation>Użytkownik</translation></message>
    <message><source>Enter a user</source><translation>Podaj użytkownika</translation></message>
    <message><source>Password</source><translation>Hasło</translation></message>
    <message><source>Device key</source><translation>Klucz urządzenia</translation></message>
    <message><source>Key file</source><translation>Plik klucza</translation></message>
    <message><source>Leave empty to keep</source><translation>Zostaw puste, aby nie zmieniać</translation></message>
    <message><source>Stored in this device's secure storage</source><translation>Przechowywane w bezpiecznym magazynie tego urządzenia</translation></message>
    <message><source>Stored in this device's secrets file (secrets.json), not encrypted</source><translation>Przechowywane w pliku sekretów tego urządzenia (secrets.json), bez szyfrowania</translation></message>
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
    <message><source>Sessions…</source><translation>Sesje…</translation></message>
    <message><source>Sessions on %1</source><translation>Sesje na %1</translation></message>
    <message><source>Refresh</source><translation>Odśwież</translation></message>
    <message><source>No open sessions</source><translation>Brak otwartych sesji</translation></message>
    <message><source>(unnamed)</source><translation>(bez nazwy)</translation></message>
    <message><source>%1 hands it over to you — select it to take it</source><translation>%1 przekazuje ją tobie — wybierz ją, aby ją przejąć</translation></message>
    <message><source>from %1</source><translation>od %1</translation></message>
    <message><source>view only</source><translation>tylko podgląd</translation></message>
    <message><source>interrupted — will resume</source><translation>przerwana — zostanie wznowiona</translation></message>
    <message><source>shared: %1</source><translation>udostępniona: %1</translation></message>
    <message><source>The session is open, but the server list could not be saved, so it is not remembered: %1</source><translation>Sesja jest otwarta, ale nie udało się zapisać listy serwerów, więc nie zostanie zapamiętana: %1</translation></message>
    <message><source>open on: %1</source><translation>otwarta na: %1</translation></message>
    <message numerus="yes"><source>open on %n devices: %1</source><translation><numerusform>otwarta na %n urządzeniach: %1</numerusform><numerusform>otwarta na %n urządzeniach: %1</numerusform><numerusform>otwarta na %n urządzeniach: %1</numerusform></translation></message>
    <message><source>another device</source><translation>inne urządzenie</translation></message>
    <message><source>Share…</source><translation>Udostępnij…</translation></message>
    <message><source>Hand over…</source><translation>Przekaż…</translation></message>
    <message><source>Stop sharing</source><translation>Zakończ udostępnianie</translation></message>
    <message><source>End session</source><translation>Zakończ sesję</translation></message>
    <message><source>End &quot;%1&quot;?</source><translation>Zakończyć „%1”?</translation></message>
    <message><source>Programs running in it are stopped and its history is deleted.</source><translation>Programy w niej uruchomione zostaną zatrzymane, a jej historia usunięta.</translation></message>
    <message><source>Delete template “%1”?</source><translation>Usunąć szablon „%1”?</translation></message>
    <message><source>Share with another user of this server</source><translation>Udostępnij innemu użytkownikowi tego serwera</translation></message>
    <message><source>Hand over the session</source><translation>Przekaż sesję</translation></message>
    <message><source>They join this session as you, with your permissions. You can stop it at any time.</source><translation>Dołączy do tej sesji jako ty, z twoimi uprawnieniami. Możesz to zakończyć w każdej chwili.</translation></message>
    <message><source>The user gets their own session with this one's history and directory, and yours ends. Running programs do not move. The offer is valid for 10 minutes.</source><translation>Użytkownik dostanie własną sesję z historią i katalogiem tej sesji, a twoja się zakończy. Uruchomione programy nie zostaną przeniesione. Oferta jest ważna 10 minut.</translation></message>
    <message><source>User name on the server</source><translation>Nazwa użytkownika na serwerze</translation></message>
    <message><source>View only (no keyboard)</source><translation>Tylko podgląd (bez klawiatury)</translation></message>
    <message><source>Share</source><translation>Udostępnij</translation></message>
    <message><source>Hand over</source><translation>Przekaż</translation></message>
    <message><source>Name (optional)</source><translation>Nazwa (opcjonalnie)</translation></message>
    <message><source>Create ~/%1 and start there</source><translation>Utwórz ~/%1 i zacznij tam</translation></message>
    <message><source>Save as a template</source><translation>Zapisz jako szablon</translation></message>
    <message><source>Share with (optional)</source><translation>Udostępnij użytkownikowi (opcjonalnie)</translation></message>
    <message><source>Not a valid user name</source><translation>Nieprawidłowa nazwa użytkownika</translation></message>
    <message><source>Start</source><translation>Uruchom</translation></message>
    <message><source>How to install the agent on a server</source><translation>Jak zainstalować agenta na serwerze</translation></message>
    <message><source>Install the agent</source><translation>Zainstaluj agenta</translation></message>
    <message><source>The free nuvrel-ssh agent runs on your Linux server as your normal user. It enables QR pairing, sessions that survive disconnects and server restarts, and notifications. It opens no ports — it works over your existing SSH server. Plain SSH works without it.</source><translation>Darmowy agent nuvrel-ssh działa na twoim serwerze z Linuksem jako twój zwykły użytkownik. Umożliwia parowanie kodem QR, sesje, które przetrwają rozłączenia i restarty serwera, oraz powiadomienia. Nie otwiera żadnych portów — działa przez twój istniejący serwer SSH. Zwykłe SSH działa bez niego.</translation></message>
    <message><source>Install on the server</source><translation>Zainstaluj na serwerze</translation></message>
    <message><source>Any Linux (x86_64 or ARM64), no root needed — run on the server:</source><translation>Dowolny Linux (x86_64 lub ARM64), bez uprawnień roota — uruchom na serwerze:</translation></message>
    <message><source>Installs to ~/.local/bin after verifying the download checksum. The agent then keeps itself up to date with signed updates.</source><translation>Instaluje się w ~/.local/bin po sprawdzeniu sumy kontrolnej pobranego pliku. Potem agent sam się aktualizuje podpisanymi aktualizacjami.</translation></message>
    <message><source>Or with your system's package manager:</source><translation>Albo menedżerem pakietów twojego systemu:</translation></message>
    <message><source>Signed repository: the agent updates with the system (apt upgrade) and on its own.</source><translation>Podpisane repozytorium: agent aktualizuje się razem z systemem (apt upgrade) i samodzielnie.</translation></message>
    <message><source>Signed repository: updates come with the system (dnf/zypper update).</source><translation>Podpisane repozytorium: aktualizacje przychodzą razem z systemem (dnf/zypper update).</translation></message>
    <message><source>other</source><translation>inne</translation></message>
    <message><source>The agent is a single static binary, so the universal installer works everywhere.</source><translation>Agent to jeden statyczny plik wykonywalny, więc uniwersalny instalator działa wszędzie.</translation></message>
    <message><source>Manual (no curl | sh)</source><translation>Ręcznie (bez curl | sh)</translation></message>
    <message><source>Download the binary yourself and put it in your PATH.</source><translation>Pobierz plik wykonywalny samodzielnie i umieść go w swojej ścieżce PATH.</translation></message>
    <message><source>Run it</source><translation>Uruchom go</translation></message>
    <message><source>As the user you want to log in as (not root):</source><translation>Jako użytkownik, na którego chcesz się logować (nie root):</translation></message>
    <message><source>Don't run it as root or with sudo. Run it as the regular user you want to log in as — the device gets exactly that user's access. The agent refuses root unless you pass --root.</source><translation>Nie uruchamiaj go jako root ani przez sudo. Uruchom go jako zwykły użytkownik, na którego chcesz się logować — urządzenie dostanie dokładnie uprawnienia tego użytkownika. Agent nie zgodzi się działać jako root, chyba że podasz --root.</translation></message>
    <message><source>The first time it shows the QR code right away (valid 5 minutes). Later “nuvrel-ssh” opens the session menu — the QR code is under “q”. Server addresses and SSH port are detected automatically.</source><translation>Za pierwszym razem od razu pokazuje kod QR (ważny 5 minut). Później „nuvrel-ssh” otwiera menu sesji — kod QR jest pod „q”. Adresy serwera i port SSH są wykrywane automatycznie.</translation></message>
    <message><source>Scan</source><translation>Zeskanuj</translation></message>
    <message><source>In the app: Add server → Scan QR code. No camera? Copy the nuvrel://… link printed under the code and use Paste pairing code.</source><translation>W aplikacji: Dodaj serwer → Zeskanuj kod QR. Brak kamery? Skopiuj link nuvrel://… wypisany pod kodem i użyj opcji Wklej kod parowania.</translation></message>
    <message><source>If it doesn't connect</source><translation>Jeśli się nie łączy</translation></message>
    <message><source>Wrong or unreachable address</source><translation>Zły lub nieosiągalny adres</translation></message>
    <message><source>The agent lists the addresses it put in the code. Give your own (domain, public IP, Tailscale name) — several, comma-separated:</source><translation>Agent wypisuje adresy, które umieścił w kodzie. Podaj własne (domenę, publiczny IP, nazwę w Tailscale) — kilka, rozdzielonych przecinkami:</translation></message>
    <message><source>Server at home behind a router (NAT)</source><translation>Serwer w domu za routerem (NAT)</translation></message>
    <message><source>The agent detects this and prints your public IP. From outside your network the router must forward the SSH port to the server — or use a VPN such as Tailscale or WireGuard and pair with its address.</source><translation>Agent to wykrywa i wypisuje twój publiczny IP. Spoza twojej sieci router musi przekierować port SSH na serwer — albo użyj VPN, takiego jak Tailscale lub WireGuard, i sparuj z jego adresem.</translation></message>
    <message><source>SSH on a non-standard port</source><translation>SSH na niestandardowym porcie</translation></message>
    <message><source>Normally read from sshd_config. To override:</source><translation>Zwykle odczytywany z sshd_config. Aby go zmienić:</translation></message>
    <message><source>Firewall blocks SSH</source><translation>Zapora blokuje SSH</translation></message>
    <message><source>Allow SSH in the server firewall (and in your cloud provider's security group):</source><translation>Zezwól na SSH w zaporze serwera (i w grupie zabezpieczeń dostawcy chmury):</translation></message>
    <message><source>&quot;Server rejected the login&quot;</source><translation>„Serwer odrzucił logowanie”</translation></message>
    <message><source>The server's SSH settings don't allow this user (AllowUsers/AllowGroups, DenyUsers, PermitRootLogin) — often because pairing was run as root. Pair again as a user that can log in over SSH:</source><translation>Ustawienia SSH serwera nie dopuszczają tego użytkownika (AllowUsers/AllowGroups, DenyUsers, PermitRootLogin) — często dlatego, że parowanie uruchomiono jako root. Sparuj ponownie jako użytkownik, który może logować się przez SSH:</translation></message>
    <message><source>No SSH server installed</source><translation>Brak zainstalowanego serwera SSH</translation></message>
    <message><source>Install OpenSSH server:</source><translation>Zainstaluj serwer OpenSSH:</translation></message>
    <message><source>Managing</source><translation>Zarządzanie</translation></message>
    <message><source>Paired devices</source><translation>Sparowane urządzenia</translation></message>
    <message><source>List devices with access:</source><translation>Lista urządzeń z dostępem:</translation></message>
    <message><source>Revoke a device</source><translation>Odbierz dostęp urządzeniu</translation></message>
    <message><source>Remove a device's key (or all):</source><translation>Usuń klucz urządzenia (albo wszystkie):</translation></message>
    <message><source>Sessions</source><translation>Sesje</translation></message>
    <message><source>Running and interrupted sessions:</source><translation>Działające i przerwane sesje:</translation></message>
    <message><source>The same session on a computer</source><translation>Ta sama sesja na komputerze</translation></message>
    <message><source>From any terminal on the server (e.g. ssh) — “nuvrel-ssh” with no arguments shows the list. Ctrl+\ detaches, the session keeps running:</source><translation>Z dowolnego terminala na serwerze (np. ssh) — „nuvrel-ssh” bez argumentów pokazuje listę. Ctrl+\ odłącza, sesja działa dalej:</translation></message>
    <message><source>Share with another user of the server</source><translation>Udostępnij innemu użytkownikowi serwera</translation></message>
    <message><source>They join your session as you (or only watch with --view) and run “nuvrel-ssh connect &lt;you&gt;/&lt;name&gt;”. In the app: ⋮ next to a session → Share…, or the field in New session. Stop with “nuvrel-ssh unshare”.</source><translation>Dołącza do twojej sesji jako ty (albo tylko patrzy, z --view) i uruchamia „nuvrel-ssh connect &lt;ty&gt;/&lt;nazwa&gt;”. W aplikacji: ⋮ przy sesji → Udostępnij…, albo pole w Nowej sesji. Zakończ przez „nuvrel-ssh unshare”.</translation></message>
    <message><source>Hand a session over</source><translation>Przekazanie sesji</translation></message>
    <message><source>The other user gets their own session with its history and directory (“nuvrel-ssh take &lt;you&gt;/&lt;name&gt;”, or tap it in the app), yours ends; running programs do not move. The offer lasts 10 minutes.</source><translation>Drugi użytkownik dostaje własną sesję z jej historią i katalogiem („nuvrel-ssh take &lt;ty&gt;/&lt;nazwa&gt;” albo dotknięcie jej w aplikacji), twoja się kończy; uruchomione programy nie są przenoszone. Oferta trwa 10 minut.</translation></message>
    <message><source>Notifications from AI tools</source><translation>Powiadomienia od narzędzi AI</translation></message>
    <message><source>A push when Claude Code, Codex, Gemini CLI, Antigravity, Cursor, opencode or Aider finishes or asks for permission (adds a hook to each tool found, with a backup; nuvrel-ssh hooks shows the state):</source><translation>Powiadomienie, gdy Claude Code, Codex, Gemini CLI, Antigravity, Cursor, opencode lub Aider skończy pracę albo poprosi o zgodę (dodaje hook do każdego znalezionego narzędzia, z kopią zapasową; nuvrel-ssh hooks pokazuje stan):</translation></message>
    <message><source>Version and updates</source><translation>Wersja i aktualizacje</translation></message>
    <message><source>Version, update status, sessions and devices:</source><translation>Wersja, stan aktualizacji, sesje i urządzenia:</translation></message>
    <message><source>Default</source><translation>Domyślny</translation></message>
    <message><source>Light</source><translation>Jasny</translation></message>
    <message><source>Connecting…</source><translation>Łączenie…</translation></message>
    <message><source>Reconnecting…</source><translation>Ponowne łączenie…</translation></message>
    <message><source>Connecting… (%1)</source><translation>Łączenie… (%1)</translation></message>
    <message><source>Reconnecting… (%1)</source><translation>Ponowne łączenie… (%1)</translation></message>
    <message><source>Waiting for the password…</source><translation>Oczekiwanie na hasło…</translation></message>
    <message><source>Waiting for the password… (%1)</source><translation>Oczekiwanie na hasło… (%1)</translation></message>
    <message><source>Now</source><translation>Teraz</translation></message>
    <message><source>Close</source><translation>Zamknij</translation></message>
    <message><source>Connect again</source><translation>Połącz ponownie</translation></message>
    <message><source>New session</source><translation>Nowa sesja</translation></message>
    <message><source>Paste</source><translation>Wklej</translation></message>
    <message><source>The server rejected the password. Open the server again to enter it — the app does not retry by itself, so the server does not block your IP.</source><translation>Serwer odrzucił hasło. Otwórz serwer ponownie, aby je wpisać — aplikacja nie ponawia prób sama, więc serwer nie zablokuje Twojego adresu IP.</translation></message>
    <message><source>The server no longer accepts this device (access was revoked or its key changed). Pair it again: run nuvrel-ssh pair on the server.</source><translation>Serwer nie akceptuje już tego urządzenia (dostęp cofnięto albo zmienił się jego klucz). Sparuj je ponownie: uruchom nuvrel-ssh pair na serwerze.</translation></message>
    <message><source>Jump host “%1”: %2</source><translation>Serwer pośredni „%1”: %2</translation></message>
    <message><source>Server key…</source><translation>Klucz serwera…</translation></message>
    <message><source>The server key has changed</source><translation>Klucz serwera się zmienił</translation></message>
    <message><source>“%1” now shows the key %2 instead of the trusted key %3. Forget the trusted key only if you know why it changed (for example, the server was set up again): the next connection then shows the new key and asks whether to trust it.</source><translation>„%1” pokazuje teraz klucz %2 zamiast zaufanego klucza %3. Zapomnij zaufany klucz tylko wtedy, gdy wiesz, dlaczego się zmienił (na przykład serwer zainstalowano od nowa): następne połączenie pokaże wtedy nowy klucz i zapyta, czy mu zaufać.</translation></message>
    <message><source>Forget the trusted key</source><translation>Zapomnij zaufany klucz</translation></message>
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
    <message><source>session ended</source><translation>sesja zakończona</translation></message>
    <message><source>session ended, code %1</source><translation>sesja zakończona, kod %1</translation></message>
    <message><source>A terminal tab has news. Unlock the app to see it.</source><translation>Karta terminala ma nowe powiadomienie. Odblokuj aplikację, aby je zobaczyć.</translation></message>
    <message><source>%1: %2</source><translation>%1: %2</translation></message>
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
    <message><source>agent sessions keep running on the server</source><translation>sesje agenta działają dalej na serwerze</translation></message>
    <message><source>the tmux sessions stay on the server</source><translation>sesje tmux zostają na serwerze</translation></message>
    <message><source>plain SSH shells end</source><translation>zwykłe powłoki SSH się zakończą</translation></message>
    <message numerus="yes"><source>%n tabs are open.</source><translation><numerusform>Otwartych kart: %n.</numerusform><numerusform>Otwartych kart: %n.</numerusform><numerusform>Otwartych kart: %n.</numerusform></translation></message>
    <message><source>Snippets</source><translation>Gotowe polecenia</translation></message>
    <message><source>More</source><translation>Więcej</translation></message>
    <message><source>Server info</source><translation>Informacje o serwerze</translation></message>
    <message><source>Files (SFTP)</source><translation>Pliki (SFTP)</translation></message>
    <message><source>Tunnels</source><translation>Tunele</translation></message>
    <message numerus="yes"><source>%n port forwards active</source><translation><numerusform>%n aktywne przekierowanie</numerusform><numerusform>%n aktywne przekierowania</numerusform><numerusform>%n aktywnych przekierowań</numerusform></translation></message>
    <message><source>Add snippet</source><translation>Dodaj polecenie</translation></message>
    <message><source>Edit snippet</source><translation>Edytuj polecenie</translation></message>
    <message><source>Select to run it; press and hold to insert it without Enter</source><translation>Wybierz, aby uruchomić; przytrzymaj, aby wstawić bez Enter</translation></message>
    <message><source>Command</source><translation>Polecenie</translation></message>
    <message><source>up %1 d %2 h</source><translation>działa %1 d %2 h</translation></message>
    <message><source>up %1 h %2 min</source><translation>działa %1 h %2 min</translation></message>
    <message><source>Load</source><translation>Obciążenie</translation></message>
    <message><source>Memory</source><translation>Pamięć</translation></message>
    <message><source>Disk /</source><translation>Dysk /</translation></message>
    <message><source>No tunnels for this server yet.</source><translation>Ten serwer nie ma jeszcze tuneli.</translation></message>
    <message><source>Stopped</source><translation>Zatrzymany</translation></message>
    <message><source>Starting…</source><translation>Uruchamianie…</translation></message>
    <message><source>Active</source><translation>Aktywny</translation></message>
    <message numerus="yes"><source>Active — %n connections refused</source><translation><numerusform>Aktywny — odrzucono %n połączenie</numerusform><numerusform>Aktywny — odrzucono %n połączenia</numerusform><numerusform>Aktywny — odrzucono %n połączeń</numerusform></translation></message>
    <message><source>Port in use</source><translation>Port zajęty</translation></message>
    <message><source>Error: %1</source><translation>Błąd: %1</translation></message>
    <message><source>Import from ~/.ssh/config</source><translation>Importuj z ~/.ssh/config</translation></message>
    <message><source>Import from PuTTY</source><translation>Importuj z PuTTY</translation></message>
    <message><source>%1 not found</source><translation>Nie znaleziono %1</translation></message>
    <message><source>No servers found</source><translation>Nie znaleziono serwerów</translation></message>
    <message><source>No new servers</source><translation>Brak nowych serwerów</translation></message>
    <message><source>Cannot read %1: %2</source><translation>Nie można odczytać %1: %2</translation></message>
    <message><source>PuTTY sessions</source><translation>sesji PuTTY</translation></message>
    <message><source>not found</source><translation>nie ma takiego pliku</translation></message>
    <message><source>not a regular file</source><translation>to nie jest zwykły plik</translation></message>
    <message><source>the file is too large</source><translation>plik jest za duży</translation></message>
    <message><source>not UTF-8 text</source><translation>to nie jest tekst UTF-8</translation></message>
    <message><source>the program did not start (%1)</source><translation>program się nie uruchomił (%1)</translation></message>
    <message><source>Import servers</source><translation>Importuj serwery</translation></message>
    <message><source>Key files of the chosen servers are imported too (the app asks for passphrases). A server whose key cannot be read will ask for a password.</source><translation>Pliki kluczy wybranych serwerów też zostaną zaimportowane (aplikacja zapyta o ich hasła). Serwer, którego klucza nie da się odczytać, zapyta o hasło.</translation></message>
    <message><source>via %1</source><translation>przez %1</translation></message>
    <message><source>Already saved</source><translation>Już zapisany</translation></message>
    <message><source>like %1</source><translation>podobny do %1</translation></message>
    <message><source>Import</source><translation>Importuj</translation></message>
    <message><source>Import (%1)</source><translation>Importuj (%1)</translation></message>
    <message><source>Passphrase for %1</source><translation>Hasło klucza %1</translation></message>
    <message><source>Import key file</source><translation>Importuj plik klucza</translation></message>
    <message><source>Choose file</source><translation>Wybierz plik</translation></message>
    <message><source>No file dialog on this system (on Linux install xdg-desktop-portal).</source><translation>Brak okna wyboru plików w tym systemie (w Linuksie zainstaluj xdg-desktop-portal).</translation></message>
    <message><source>Key %1 imported</source><translation>Zaimportowano klucz %1</translation></message>
    <message><source>Cannot read the key: %1</source><translation>Nie można odczytać klucza: %1</translation></message>
    <message><source>OpenSSH (ed25519, ECDSA, RSA) and PuTTY .ppk keys, with or without a passphrase. An imported key was a file, so copies of it may exist elsewhere; the app keeps it in its secure storage. The device key is safer: it is created in secure hardware and never leaves it.</source><translation>Klucze OpenSSH (ed25519, ECDSA, RSA) i PuTTY .ppk, z hasłem lub bez. Zaimportowany klucz był plikiem, więc jego kopie mogą istnieć gdzie indziej; aplikacja trzyma go w bezpiecznym magazynie. Klucz urządzenia jest bezpieczniejszy: powstaje w bezpiecznym sprzęcie i nigdy go nie opuszcza.</translation></message>
    <message><source>Imported keys</source><translation>Zaimportowane klucze</translation></message>
    <message><source>Copy public key</source><translation>Kopiuj klucz publiczny</translation></message>
    <message><source>Delete key %1?</source><translation>Usunąć klucz %1?</translation></message>
    <message><source>Servers that use it will ask for a password.</source><translation>Serwery, które go używają, zapytają o hasło.</translation></message>
    <message numerus="yes"><source>%n servers imported</source><translation><numerusform>Zaimportowano %n serwer</numerusform><numerusform>Zaimportowano %n serwery</numerusform><numerusform>Zaimportowano %n serwerów</numerusform></translation></message>
    <message><source>The stored app PIN is damaged and cannot be checked.</source><translation>Zapisany PIN aplikacji jest uszkodzony i nie można go sprawdzić.</translation></message>
    <message><source>%1 — SFTP</source><translation>%1 — SFTP</translation></message>
    <message><source>This computer</source><translation>Ten komputer</translation></message>
    <message><source>Upload to server</source><translation>Wyślij na serwer</translation></message>
    <message><source>Download to computer</source><translation>Pobierz na komputer</translation></message>
    <message><source>File error: %1</source><translation>Błąd pliku: %1</translation></message>
    <message><source>Transfers</source><translation>Transfery</translation></message>
    <message><source>Clear finished</source><translation>Wyczyść zakończone</translation></message>
    <message><source>Drag files between the panels or from your file manager</source><translation>Przeciągnij pliki między panelami lub z menedżera plików</translation></message>
    <message><source>Waiting</source><translation>Oczekuje</translation></message>
    <message><source>%1/%2 files</source><translation>%1/%2 plików</translation></message>
    <message><source>Done</source><translation>Gotowe</translation></message>
    <message><source>Failed: %1</source><translation>Niepowodzenie: %1</translation></message>
    <message><source>Cancelled</source><translation>Anulowano</translation></message>
    <message><source>Skipped</source><translation>Pominięto</translation></message>
    <message numerus="yes"><source>%n links skipped</source><translation><numerusform>pominięto %n dowiązanie</numerusform><numerusform>pominięto %n dowiązania</numerusform><numerusform>pominięto %n dowiązań</numerusform></translation></message>
    <message numerus="yes"><source>%n files written in place</source><translation><numerusform>%n plik zapisany w miejscu</numerusform><numerusform>%n pliki zapisane w miejscu</numerusform><numerusform>%n plików zapisanych w miejscu</numerusform></translation></message>
    <message><source>Written in place: %1 (it belongs to another user or group)</source><translation>Zapisano w miejscu: %1 (należy do innego użytkownika lub grupy)</translation></message>
    <message><source>Written in place: %1 (it has other hard links)</source><translation>Zapisano w miejscu: %1 (ma inne dowiązania twarde)</translation></message>
    <message><source>Written in place: %1 (its folder takes no new files)</source><translation>Zapisano w miejscu: %1 (w jego folderze nie można tworzyć plików)</translation></message>
    <message><source>Link skipped: %1 (it leads to a folder)</source><translation>Pominięto dowiązanie: %1 (prowadzi do folderu)</translation></message>
    <message><source>Link skipped: %1 (it leads nowhere)</source><translation>Pominięto dowiązanie: %1 (prowadzi donikąd)</translation></message>
    <message><source>Link skipped: %1 (it cannot be followed: a loop or no access)</source><translation>Pominięto dowiązanie: %1 (nie da się za nim pójść: pętla lub brak dostępu)</translation></message>
    <message numerus="yes"><source>%n links lead out of the folder</source><translation><numerusform>%n dowiązanie prowadzi poza folder</numerusform><numerusform>%n dowiązania prowadzą poza folder</numerusform><numerusform>%n dowiązań prowadzi poza folder</numerusform></translation></message>
    <message><source>Link followed out of the folder: %1 → %2</source><translation>Skopiowano przez dowiązanie spoza folderu: %1 → %2</translation></message>
    <message><source>Link followed, its target unknown: %1</source><translation>Skopiowano przez dowiązanie o nieznanym celu: %1</translation></message>
    <message><source>Retry</source><translation>Ponów</translation></message>
    <message><source>Remove from list</source><translation>Usuń z listy</translation></message>
    <message><source>“%1” already exists</source><translation>„%1” już istnieje</translation></message>
    <message><source>Replace %1 (%2)?</source><translation>Zastąpić %1 (%2)?</translation></message>
    <message><source>Cancel transfer</source><translation>Anuluj transfer</translation></message>
    <message><source>Skip all</source><translation>Pomiń wszystkie</translation></message>
    <message><source>Skip</source><translation>Pomiń</translation></message>
    <message><source>Overwrite all</source><translation>Zastąp wszystkie</translation></message>
    <message><source>Overwrite</source><translation>Zastąp</translation></message>
    <message><source>New folder</source><translation>Nowy folder</translation></message>
    <message><source>Up</source><translation>W górę</translation></message>
    <message><source>Home folder</source><translation>Folder domowy</translation></message>
    <message><source>Empty folder</source><translation>Pusty folder</translation></message>
    <message><source>Open</source><translation>Otwórz</translation></message>
    <message><source>Rename</source><translation>Zmień nazwę</translation></message>
    <message><source>Permissions</source><translation>Uprawnienia</translation></message>
    <message><source>Delete “%1”?</source><translation>Usunąć „%1”?</translation></message>
    <message><source>Folders are deleted with everything inside. This cannot be undone.</source><translation>Foldery są usuwane z całą zawartością. Tego nie można cofnąć.</translation></message>
    <message><source>Permissions of “%1”</source><translation>Uprawnienia „%1”</translation></message>
    <message><source>Read</source><translation>Odczyt</translation></message>
    <message><source>Write</source><translation>Zapis</translation></message>
    <message><source>Execute</source><translation>Wykonywanie</translation></message>
    <message><source>Owner</source><translation>Właściciel</translation></message>
    <message><source>Group</source><translation>Grupa</translation></message>
    <message><source>Others</source><translation>Pozostali</translation></message>
    <message><source>a file in the app's folder, not encrypted (no secure storage on this computer)</source><translation>plik w folderze aplikacji, niezaszyfrowany (brak bezpiecznego magazynu na tym komputerze)</translation></message>
    <message><source>PIN</source><translation>PIN</translation></message>
    <message><source>Too many attempts — try again in %1</source><translation>Zbyt wiele prób — spróbuj ponownie za %1</translation></message>
    <message><source>Wrong PIN or password</source><translation>Błędny PIN lub hasło</translation></message>
    <message><source>Unlock</source><translation>Odblokuj</translation></message>
    <message><source>Forgot PIN?</source><translation>Nie pamiętasz PIN-u?</translation></message>
    <message><source>Reset the app lock?</source><translation>Zresetować blokadę aplikacji?</translation></message>
    <message><source>The lock goes away together with everything that opens your servers: saved passwords, imported keys and this device's key. The app then closes; pair your servers again (nuvrel-ssh pair) — your server list and sessions on the servers stay.</source><translation>Blokada zniknie razem ze wszystkim, co otwiera Twoje serwery: zapisanymi hasłami, zaimportowanymi kluczami i kluczem tego urządzenia. Aplikacja się wtedy zamknie; sparuj serwery ponownie (nuvrel-ssh pair) — lista serwerów i sesje na serwerach zostaną.</translation></message>
    <message><source>Remove the lock and keys</source><translation>Usuń blokadę i klucze</translation></message>
    <message><source>Set app PIN</source><translation>Ustaw PIN aplikacji</translation></message>
    <message><source>PIN (4–8 digits)</source><translation>PIN (4–8 cyfr)</translation></message>
    <message><source>Repeat</source><translation>Powtórz</translation></message>
    <message><source>PIN must have 4–8 digits</source><translation>PIN musi mieć 4–8 cyfr</translation></message>
    <message><source>Password must have at least 6 characters</source><translation>Hasło musi mieć co najmniej 6 znaków</translation></message>
    <message><source>The entries differ</source><translation>Wpisy się różnią</translation></message>
    <message><source>Confirm with the app PIN or password</source><translation>Potwierdź PIN-em lub hasłem aplikacji</translation></message>
    <message><source>System unlock is not available on this computer — set an app PIN instead.</source><translation>Odblokowanie systemowe nie jest dostępne na tym komputerze — ustaw zamiast tego PIN aplikacji.</translation></message>
    <message><source>Settings</source><translation>Ustawienia</translation></message>
    <message><source>Appearance</source><translation>Wygląd</translation></message>
    <message><source>Terminal</source><translation>Terminal</translation></message>
    <message><source>Security</source><translation>Bezpieczeństwo</translation></message>
    <message><source>Language</source><translation>Język</translation></message>
    <message><source>Auto</source><translation>Auto</translation></message>
    <message><source>Theme</source><translation>Motyw</translation></message>
    <message><source>Dark</source><translation>Ciemny</translation></message>
    <message><source>Accent color</source><translation>Kolor akcentu</translation></message>
    <message><source>Font size: %1</source><translation>Rozmiar czcionki: %1</translation></message>
    <message><source>Color scheme</source><translation>Schemat kolorów</translation></message>
    <message><source>Cursor</source><translation>Kursor</translation></message>
    <message><source>Keep screen on in terminal</source><translation>Nie wygaszaj ekranu w terminalu</translation></message>
    <message><source>Useful when watching long-running tasks</source><translation>Przydatne przy obserwowaniu długich zadań</translation></message>
    <message><source>Scrolling in tmux/vim</source><translation>Przewijanie w tmux/vim</translation></message>
    <message><source>When the program takes no mouse input (e.g. tmux with mouse off)</source><translation>Gdy program nie przyjmuje myszy (np. tmux z wyłączoną myszą)</translation></message>
    <message><source>tmux prefix</source><translation>Prefiks tmux</translation></message>
    <message><source>For scrolling in tmux; detected automatically with the agent</source><translation>Do przewijania w tmux; z agentem wykrywany automatycznie</translation></message>
    <message><source>Show key bar</source><translation>Pokaż pasek klawiszy</translation></message>
    <message><source>Extra keys (Esc, Ctrl, arrows) below the terminal</source><translation>Dodatkowe klawisze (Esc, Ctrl, strzałki) pod terminalem</translation></message>
    <message><source>Choose, order and lay out the keys above the keyboard</source><translation>Wybierz, uporządkuj i rozmieść klawisze nad klawiaturą</translation></message>
    <message><source>Notifications from servers</source><translation>Powiadomienia z serwerów</translation></message>
    <message><source>On this computer: a notification when a session in a background tab or window finishes a long command or gets a message, while the app is running. Pushes from the server (app closed) go to your phone.</source><translation>Na tym komputerze: powiadomienie, gdy sesja w karcie lub oknie w tle zakończy długie polecenie albo dostanie wiadomość, póki aplikacja działa. Powiadomienia z serwera (przy zamkniętej aplikacji) trafiają na telefon.</translation></message>
    <message><source>App lock</source><translation>Blokada aplikacji</translation></message>
    <message><source>Require the app PIN or password at start and after time away</source><translation>Wymagaj PIN-u lub hasła aplikacji przy starcie i po czasie nieobecności</translation></message>
    <message><source>Require biometrics / device passcode at start and %1</source><translation>Wymagaj biometrii / hasła urządzenia przy starcie i %1</translation></message>
    <message><source>as soon as you leave the app</source><translation>zaraz po opuszczeniu aplikacji</translation></message>
    <message><source>after %1 away</source><translation>po %1 nieobecności</translation></message>
    <message><source>Unlock with</source><translation>Odblokowanie</translation></message>
    <message><source>System (biometrics / device password)</source><translation>Systemowe (biometria / hasło urządzenia)</translation></message>
    <message><source>App PIN or password</source><translation>PIN lub hasło aplikacji</translation></message>
    <message><source>Change PIN or password</source><translation>Zmień PIN lub hasło</translation></message>
    <message><source>Lock after</source><translation>Blokuj po</translation></message>
    <message><source>Immediately</source><translation>Natychmiast</translation></message>
    <message><source>%1 s away</source><translation>%1 s nieobecności</translation></message>
    <message><source>%1 min away</source><translation>%1 min nieobecności</translation></message>
    <message><source>Where passwords and keys are kept</source><translation>Gdzie są przechowywane hasła i klucze</translation></message>
    <message><source>In the system's credential storage, protected by your user account</source><translation>W systemowym magazynie poświadczeń, chronionym przez Twoje konto użytkownika</translation></message>
    <message><source>In a file in the app's folder (secrets.json), readable by your user account only and not encrypted — the system's credential storage did not answer. They move there as soon as it does.</source><translation>W pliku w folderze aplikacji (secrets.json), czytelnym tylko dla Twojego konta użytkownika i niezaszyfrowanym — systemowy magazyn poświadczeń nie odpowiedział. Zostaną tam przeniesione, gdy tylko odpowie.</translation></message>
    <message><source>About Nuvrel SSH</source><translation>O Nuvrel SSH</translation></message>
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
    <message><source>Open the download page</source><translation>Otwórz stronę pobierania</translation></message>
    <message><source>There is no installer for this system: new versions are on the download page.</source><translation>Dla tego systemu nie ma instalatora: nowe wersje są na stronie pobierania.</translation></message>
    <message><source>Check for updates</source><translation>Sprawdzaj aktualizacje</translation></message>
    <message><source>Updates come from the store this app was installed from</source><translation>Aktualizacje przychodzą ze sklepu, z którego zainstalowano aplikację</translation></message>
    <message><source>Automatic updates are turned off in this test build</source><translation>Automatyczne aktualizacje są wyłączone w tej wersji testowej</translation></message>
    <message><source>Install automatically at start</source><translation>Instaluj automatycznie przy starcie</translation></message>
    <message><source>When no session is open; the app restarts in the new version.</source><translation>Gdy żadna sesja nie jest otwarta; aplikacja uruchomi się ponownie w nowej wersji.</translation></message>
    <message><source>Check now</source><translation>Sprawdź teraz</translation></message>
    <message><source>Installing the update closes every open tab and file transfer. Agent sessions keep running on the server; plain SSH shells end.</source><translation>Instalacja aktualizacji zamyka wszystkie otwarte karty i transfery plików. Sesje agenta działają dalej na serwerze; zwykłe powłoki SSH zostaną zakończone.</translation></message>
    <message><source>Key not added: %1</source><translation>Nie dodano klucza: %1</translation></message>
    <message><source>Paste pairing code</source><translation>Wklej kod parowania</translation></message>
    <message><source>Send servers to another device</source><translation>Wyślij serwery na inne urządzenie</translation></message>
    <message><source>Type the code shown on the new computer, tablet or in a browser</source><translation>Wpisz kod widoczny na nowym komputerze, tablecie lub w przeglądarce</translation></message>
    <message><source>A link wants to add the server &quot;%1&quot; (%2@%3:%4) and pair this device with it. Add it only if you started the pairing yourself.</source><translation>Link chce dodać serwer „%1” (%2@%3:%4) i sparować z nim to urządzenie. Dodaj go tylko wtedy, gdy sam rozpocząłeś parowanie.</translation></message>
    <message><source>Pairing…</source><translation>Parowanie…</translation></message>
    <message><source>Paired with %1</source><translation>Sparowano z %1</translation></message>
    <message><source>Change the saved server?</source><translation>Zmienić zapisany serwer?</translation></message>
    <message><source>The pairing reached your saved server “%1”. Taking the values of the code changes %2.</source><translation>Parowanie dotyczy zapisanego serwera „%1”. Przyjęcie wartości z kodu zmieni: %2.</translation></message>
    <message><source>Keep the old</source><translation>Zostaw stare</translation></message>
    <message><source>Change</source><translation>Zmień</translation></message>
    <message><source>addresses: %1 → %2</source><translation>adresy: %1 → %2</translation></message>
    <message><source>port: %1 → %2</source><translation>port: %1 → %2</translation></message>
    <message><source>sign-in: %1 → %2</source><translation>logowanie: %1 → %2</translation></message>
    <message><source>sessions: %1 → %2</source><translation>sesje: %1 → %2</translation></message>
    <message><source>Paired with %1; the saved server was left as it was.</source><translation>Sparowano z %1; zapisany serwer pozostał bez zmian.</translation></message>
    <message><source>Pairing failed: %1</source><translation>Parowanie nie powiodło się: %1</translation></message>
    <message><source>the server key does not match the QR code — possible attack, pairing stopped</source><translation>klucz serwera nie zgadza się z kodem QR — możliwy atak, parowanie przerwano</translation></message>
    <message><source>Scan the code from your server</source><translation>Zeskanuj kod ze swojego serwera</translation></message>
    <message><source>On the server, as your normal user (not root): nuvrel-ssh</source><translation>Na serwerze, jako zwykły użytkownik (nie root): nuvrel-ssh</translation></message>
    <message><source>Code from the new device</source><translation>Kod z nowego urządzenia</translation></message>
    <message><source>Next</source><translation>Dalej</translation></message>
    <message><source>Codes never contain “%1” — check the code shown on the other device.</source><translation>Kody nigdy nie zawierają „%1” — sprawdź kod pokazany na drugim urządzeniu.</translation></message>
    <message><source>That is not a valid code (12 characters, e.g. ABCD-EFGH-JKMN).</source><translation>To nie jest poprawny kod (12 znaków, np. ABCD-EFGH-JKMN).</translation></message>
    <message><source>This request came from a link opened outside the app. Tick servers only if you started it yourself on your own device.</source><translation>To żądanie przyszło z linku otwartego poza aplikacją. Zaznacz serwery tylko wtedy, gdy sam je rozpocząłeś na swoim urządzeniu.</translation></message>
    <message><source>Add “%1” to:</source><translation>Dodaj „%1” do:</translation></message>
    <message><source>This device logs in to each server and adds the new device's key (visible in nuvrel-ssh devices, removable with revoke). Passwords stay here.</source><translation>To urządzenie loguje się na każdy serwer i dodaje klucz nowego urządzenia (widoczny w nuvrel-ssh devices, do usunięcia przez revoke). Hasła zostają tutaj.</translation></message>
    <message><source>Compare with the new device: key %1 %2, code %3</source><translation>Porównaj z nowym urządzeniem: klucz %1 %2, kod %3</translation></message>
    <message><source>No pinned host key — connect to it once first</source><translation>Brak przypiętego klucza serwera — połącz się z nim najpierw raz</translation></message>
    <message><source>No agent: the key is added to ~/.ssh/authorized_keys</source><translation>Bez agenta: klucz zostanie dopisany do ~/.ssh/authorized_keys</translation></message>
    <message><source>The key was already there with restrictions (authorized_keys options such as from= or command=); nothing was added and they apply to the new device too</source><translation>Klucz już tu był z ograniczeniami (opcje w authorized_keys, np. from= lub command=); nic nie dodano i obowiązują one także nowe urządzenie</translation></message>
    <message><source>Not added: the key could not be added to the jump host %1</source><translation>Nie dodano: nie udało się dodać klucza na serwerze pośredniczącym %1</translation></message>
    <message><source>Add device</source><translation>Dodaj urządzenie</translation></message>
    <message><source>No server accepted the key — nothing was sent.</source><translation>Żaden serwer nie przyjął klucza — nic nie wysłano.</translation></message>
    <message><source>Browsers</source><translation>Przeglądarki</translation></message>
    <message><source>Let a browser in for a while; browsers let in</source><translation>Wpuść przeglądarkę na jakiś czas; wpuszczone przeglądarki</translation></message>
    <message><source>Browser access</source><translation>Dostęp z przeglądarki</translation></message>
    <message><source>Let “%1” in to your sessions</source><translation>Wpuść „%1” do swoich sesji</translation></message>
    <message><source>Compare with the browser: key %1 %2, code %3</source><translation>Porównaj z przeglądarką: klucz %1 %2, kod %3</translation></message>
    <message><source>Only on a computer you trust right now. The browser gets your persistent sessions on the chosen servers — no shell beside them, no sharing — until the time runs out, you disconnect it here, or its tab closes.</source><translation>Tylko na komputerze, któremu teraz ufasz. Przeglądarka dostaje twoje sesje trwałe na wybranych serwerach — bez osobnej powłoki i bez udostępniania — aż minie czas, rozłączysz ją tutaj albo zamknie się jej karta.</translation></message>
    <message><source>For</source><translation>Na</translation></message>
    <message numerus="yes"><source>%n hours</source><translation><numerusform>%n godzinę</numerusform><numerusform>%n godziny</numerusform><numerusform>%n godzin</numerusform></translation></message>
    <message><source>View only</source><translation>Tylko podgląd</translation></message>
    <message><source>The browser can watch sessions but not type or start new ones</source><translation>Przeglądarka może oglądać sesje, ale nie może pisać ani zakładać nowych</translation></message>
    <message><source>Through the Nuvrel server</source><translation>Przez serwer Nuvrel</translation></message>
    <message><source>Works with the phone locked. Servers must be reachable from the internet; the Nuvrel server passes the encrypted stream and sees only addresses.</source><translation>Działa przy zablokowanym telefonie. Serwery muszą być osiągalne z internetu; serwer Nuvrel przekazuje zaszyfrowany strumień i widzi tylko adresy.</translation></message>
    <message><source>Through this phone</source><translation>Przez ten telefon</translation></message>
    <message><source>Also for servers on this phone's network. Keep this app open with the screen on while you use the browser.</source><translation>Także dla serwerów w sieci tego telefonu. Gdy używasz przeglądarki, trzymaj tę aplikację otwartą z włączonym ekranem.</translation></message>
    <message><source>No server with persistent sessions (Nuvrel agent) reached directly — browsers can only open those.</source><translation>Brak serwera z sesjami trwałymi (agent Nuvrel) osiągalnego bezpośrednio — przeglądarki mogą otwierać tylko takie.</translation></message>
    <message><source>This server could not vouch for the browser to the Nuvrel server (no connection to %1, or it reaches the internet from another address). Choose “Through this phone”.</source><translation>Ten serwer nie mógł poręczyć za przeglądarkę przed serwerem Nuvrel (brak połączenia z %1 albo wychodzi do internetu z innego adresu). Wybierz „Przez ten telefon”.</translation></message>
    <message><source>Let in</source><translation>Wpuść</translation></message>
    <message><source>Start the bridge</source><translation>Uruchom most</translation></message>
    <message><source>Browsers you let in from this phone. Disconnect ends their connections at once and removes their keys from the servers; access also ends on its own at the time shown.</source><translation>Przeglądarki wpuszczone z tego telefonu. Rozłączenie od razu kończy ich połączenia i usuwa ich klucze z serwerów; dostęp kończy się też sam o podanej godzinie.</translation></message>
    <message><source>No browsers. To let one in, open %1 on the computer and scan its code.</source><translation>Brak przeglądarek. Aby wpuścić jedną, otwórz %1 na komputerze i zeskanuj jej kod.</translation></message>
    <message><source>until %1</source><translation>do %1</translation></message>
    <message numerus="yes"><source>%n servers</source><translation><numerusform>%n serwer</numerusform><numerusform>%n serwery</numerusform><numerusform>%n serwerów</numerusform></translation></message>
    <message><source>Disconnect</source><translation>Rozłącz</translation></message>
    <message><source>The Nuvrel server could not be reached: open connections may last until it is.</source><translation>Nie udało się połączyć z serwerem Nuvrel: otwarte połączenia mogą trwać, dopóki to się nie uda.</translation></message>
    <message><source>The Nuvrel server could not be reached: open connections may last until it is. The keys were removed from the servers.</source><translation>Nie udało się połączyć z serwerem Nuvrel: otwarte połączenia mogą trwać, dopóki to się nie uda. Klucze usunięto z serwerów.</translation></message>
    <message numerus="yes"><source>The key could not be removed from %n servers yet; it is tried again when the list of browsers is opened.</source><translation><numerusform>Nie udało się jeszcze usunąć klucza z %n serwera; kolejna próba nastąpi przy otwarciu listy przeglądarek.</numerusform><numerusform>Nie udało się jeszcze usunąć klucza z %n serwerów; kolejna próba nastąpi przy otwarciu listy przeglądarek.</numerusform><numerusform>Nie udało się jeszcze usunąć klucza z %n serwerów; kolejna próba nastąpi przy otwarciu listy przeglądarek.</numerusform></translation></message>
    <message><source>Bridge for a browser</source><translation>Most dla przeglądarki</translation></message>
    <message><source>Access ended: the browser disconnected or the time ran out. Its keys were removed from the servers.</source><translation>Dostęp zakończony: przeglądarka się rozłączyła albo minął czas. Jej klucze usunięto z serwerów.</translation></message>
    <message><source>Connecting to the Nuvrel server…</source><translation>Łączenie z serwerem Nuvrel…</translation></message>
    <message><source>Ready — waiting for the browser</source><translation>Gotowe — czekam na przeglądarkę</translation></message>
    <message numerus="yes"><source>%n connections</source><translation><numerusform>%n połączenie</numerusform><numerusform>%n połączenia</numerusform><numerusform>%n połączeń</numerusform></translation></message>
    <message><source>The browser's encrypted connections go through this phone. Keep this screen open; leaving it pauses them.</source><translation>Zaszyfrowane połączenia przeglądarki idą przez ten telefon. Nie zamykaj tego ekranu; wyjście z niego je wstrzymuje.</translation></message>
    <message numerus="yes"><source>Access ended: the browser disconnected or the time ran out. Its key could not be removed from %n servers yet; it is tried again when the list of browsers is opened.</source><translation><numerusform>Dostęp zakończony: przeglądarka się rozłączyła albo minął czas. Nie udało się jeszcze usunąć jej klucza z %n serwera; kolejna próba nastąpi przy otwarciu listy przeglądarek.</numerusform><numerusform>Dostęp zakończony: przeglądarka się rozłączyła albo minął czas. Nie udało się jeszcze usunąć jej klucza z %n serwerów; kolejna próba nastąpi przy otwarciu listy przeglądarek.</numerusform><numerusform>Dostęp zakończony: przeglądarka się rozłączyła albo minął czas. Nie udało się jeszcze usunąć jej klucza z %n serwerów; kolejna próba nastąpi przy otwarciu listy przeglądarek.</numerusform></translation></message>
    <message><source>The system's credential storage holds this app's device key and passwords but does not answer (%1). Nothing was changed. Make sure it is running and unlocked, then try again.</source><translation>Systemowy magazyn poświadczeń przechowuje klucz urządzenia i hasła tej aplikacji, ale nie odpowiada (%1). Niczego nie zmieniono. Upewnij się, że działa i jest odblokowany, a potem spróbuj ponownie.</translation></message>
    <message><source>Secrets saved while the system's credential storage did not answer differ from the ones it holds. Its own were kept; the file was kept as “%1”.</source><translation>Sekrety zapisane, gdy systemowy magazyn poświadczeń nie odpowiadał, różnią się od przechowywanych w nim. Zachowano te z magazynu; plik zachowano jako „%1”.</translation></message>
    <message><source>The app PIN cannot be read (%1). Nothing was counted; try again.</source><translation>Nie można odczytać PIN-u aplikacji (%1). Próby nie policzono; spróbuj ponownie.</translation></message>
    <message><source>No app PIN is stored, so none can be checked.</source><translation>Nie zapisano PIN-u aplikacji, więc nie można go sprawdzić.</translation></message>
    <message><source>OpenSSH (ed25519, ECDSA, RSA) and PuTTY .ppk keys, with or without a passphrase. An imported key was a file, so copies of it may exist elsewhere; the app keeps it in its secure storage. The device key was made on this device and was never a file; its private key is kept in %1.</source><translation>Klucze OpenSSH (ed25519, ECDSA, RSA) i PuTTY .ppk, z hasłem lub bez. Zaimportowany klucz był plikiem, więc jego kopie mogą istnieć gdzie indziej; aplikacja trzyma go w bezpiecznym magazynie. Klucz urządzenia powstał na tym urządzeniu i nigdy nie był plikiem; jego klucz prywatny jest przechowywany tu: %1.</translation></message>
    <message><source>OpenSSH (ed25519, ECDSA, RSA) and PuTTY .ppk keys, with or without a passphrase. An imported key was a file, so copies of it may exist elsewhere. This computer has no secure storage, so the app keeps imported keys in a file in its folder: a key with a passphrase stays encrypted with it, and the app asks for the passphrase once each time it runs, when the key is first used; a key without a passphrase is kept there unencrypted. The device key is safer: it is created in secure hardware and never leaves it.</source><translation>Klucze OpenSSH (ed25519, ECDSA, RSA) i PuTTY .ppk, z hasłem lub bez. Zaimportowany klucz był plikiem, więc jego kopie mogą istnieć gdzie indziej. Ten komputer nie ma bezpiecznego magazynu, więc aplikacja trzyma zaimportowane klucze w pliku w swoim folderze: klucz z hasłem pozostaje nim zaszyfrowany, a aplikacja pyta o hasło raz przy każdym uruchomieniu, gdy klucz jest użyty po raz pierwszy; klucz bez hasła jest tam przechowywany niezaszyfrowany. Klucz urządzenia jest bezpieczniejszy: powstaje w bezpiecznym sprzęcie i nigdy go nie opuszcza.</translation></message>
    <message><source>OpenSSH (ed25519, ECDSA, RSA) and PuTTY .ppk keys, with or without a passphrase. An imported key was a file, so copies of it may exist elsewhere. This computer has no secure storage, so the app keeps imported keys in a file in its folder: a key with a passphrase stays encrypted with it, and the app asks for the passphrase once each time it runs, when the key is first used; a key without a passphrase is kept there unencrypted. The device key was made on this device and was never a file; its private key is kept in %1.</source><translation>Klucze OpenSSH (ed25519, ECDSA, RSA) i PuTTY .ppk, z hasłem lub bez. Zaimportowany klucz był plikiem, więc jego kopie mogą istnieć gdzie indziej. Ten komputer nie ma bezpiecznego magazynu, więc aplikacja trzyma zaimportowane klucze w pliku w swoim folderze: klucz z hasłem pozostaje nim zaszyfrowany, a aplikacja pyta o hasło raz przy każdym uruchomieniu, gdy klucz jest użyty po raz pierwszy; klucz bez hasła jest tam przechowywany niezaszyfrowany. Klucz urządzenia powstał na tym urządzeniu i nigdy nie był plikiem; jego klucz prywatny jest przechowywany tu: %1.</translation></message>
    <message><source>System unlock is not available on this computer, so the app lock was turned off without it.</source><translation>Odblokowanie systemowe nie jest dostępne na tym komputerze, więc blokadę aplikacji wyłączono bez niego.</translation></message>
</context>
<context>
    <name>Kit</name>
    <message><source>Dismiss</source><translation>Zamknij</translation></message>
</context>
<context>
    <name>StartupErrorView</name>
    <message><source>Try again</source><translation>Spróbuj ponownie</translation></message>
    <message><source>Nuvrel SSH could not start</source><translation>Nie udało się uruchomić Nuvrel SSH</translation></message>
    <message><source>Keep the damaged file aside and start</source><translation>Odłóż uszkodzony plik i uruchom</translation></message>
    <message><source>“%1” in the folder “%2” holds this device's key, the saved passwords and the app lock. Started without it, the app makes a new device key: every server that let this device in must be paired again, and the passwords entered again. The file is not deleted: it is kept beside it as “%3”, and the app starts without it.</source><translation>Plik „%1” w folderze „%2” przechowuje klucz tego urządzenia, zapisane hasła i blokadę aplikacji. Bez niego aplikacja utworzy nowy klucz urządzenia: każdy serwer, który wpuszczał to urządzenie, trzeba będzie sparować ponownie, a hasła wpisać jeszcze raz. Plik nie zostanie usunięty: zostanie zachowany obok jako „%3”, a aplikacja uruchomi się bez niego.</translation></message>
    <message><source>The app starts without “%1” in the folder “%2”: what it holds is not shown. The file is not deleted: it is kept beside it as “%3”.</source><translation>Aplikacja uruchomi się bez pliku „%1” z folderu „%2”: to, co zawiera, nie będzie widoczne. Plik nie zostanie usunięty: zostanie zachowany obok jako „%3”.</translation></message>
    <message><source>Cancel</source><translation>Anuluj</translation></message>
    <message><source>Keep it aside and start</source><translation>Odłóż i uruchom</translation></message>
</context>
</TS>
