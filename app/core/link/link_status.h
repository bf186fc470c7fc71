// How far a link run got with one host; shared by sending hosts to a device and letting a browser in.
#pragma once

enum class LinkStatus { idle, working, ok, failed };
