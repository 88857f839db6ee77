// Runs at the end of every document in every frame. On the gateway's last page of a payment (the form
// "quarnResult") it posts the outcome once, as an object of strings, to the "onReceivedData" handler:
// hmac, txnResp and KeyId for a completed payment; stageRespCode and actionCode for a failed one.
(function () {
    'use strict';
    if (window.__quarnResultPosted) return;
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (!handlers || !handlers.onReceivedData) return;
    var form = document.forms.namedItem('quarnResult') || document.getElementById('quarnResult');
    if (!form) return;
    function value(name) {
        var field = form.elements.namedItem(name);
        return field && typeof field.value === 'string' ? field.value : null;
    }
    var body = null;
    var hmac = value('hmac'), txnResp = value('txnResp'), keyId = value('KeyId');
    var stage = value('stageRespCode'), action = value('actionCode');
    if (hmac !== null && txnResp !== null && keyId !== null) {
        body = { hmac: hmac, txnResp: txnResp, KeyId: keyId };
    } else if (stage !== null && action !== null) {
        body = { stageRespCode: stage, actionCode: action };
    }
    if (body === null) return;
    window.__quarnResultPosted = true;
    handlers.onReceivedData.postMessage(body);
})();
