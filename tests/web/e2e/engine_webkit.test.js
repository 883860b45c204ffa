// The cases every engine runs alike (lib/engine_cases.js), in webkit.
'use strict';
require('../lib/engine_cases').run('webkit');
