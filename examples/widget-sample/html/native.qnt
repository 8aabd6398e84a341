// A native page: the engine builds these components as native views and lays them out with
// flexbox; no web engine is involved.
document.addStyleSheet(
    '.card { margin: 12px; padding: 16px; background-color: #ffffff; border-radius: 12px; }' +
    '.row { flex-direction: row; margin-top: 12px; }' +
    '.cell { flex: 1; height: 60px; margin-right: 8px; }' +
    '.list { flex: 1; background-color: #ffffff; }' +
    '.item { flex-direction: row; align-items: center; height: 48px; padding-left: 16px;' +
    ' border-bottom: 1px solid #e0e0e0; }' +
    '.header { height: 36px; justify-content: center; padding-left: 16px;' +
    ' background-image: linear-gradient(to right, #3c9d9b, #52b69a); }' +
    '.items { flex: 1; margin-top: 8px; background-color: #ffffff; }' +
    '.title-row { height: 32px; justify-content: center; padding-left: 16px; background-color: #3c9d9b; }' +
    '.entry-row { flex-direction: row; align-items: center; height: 56px; padding-left: 16px;' +
    ' border-bottom: 1px solid #e0e0e0; }' +
    '.swatch { width: 32px; height: 32px; border-radius: 16px; margin-right: 12px; }' +
    '.form { margin: 0 12px 12px 12px; padding: 12px; background-color: #ffffff; border-radius: 12px; }' +
    '.field { height: 36px; padding: 0 8px; margin-bottom: 8px; border: 1px solid #cccccc; border-radius: 6px;' +
    ' font-size: 15px; }' +
    '.line { flex-direction: row; align-items: center; height: 36px; margin-bottom: 8px; }' +
    '.caption { width: 64px; }' +
    '.choice { flex-direction: row; align-items: center; margin-right: 16px; }' +
    '.box { width: 22px; height: 22px; margin-right: 6px; }' +
    '.action { flex: 1; height: 36px; margin-right: 8px; border-radius: 6px; color: #ffffff;' +
    ' background-color: #3c9d9b; }');

// A form: each named field below is gathered into one "submit" event; "reset" clears them all.
function buildForm() {
    var form = document.createElement('form', { id: 'form', 'class': 'form' });
    var name = document.createElement('input', {
        id: 'name', name: 'name', 'class': 'field', placeholder: 'Your name', 'confirm-type': 'next', maxlength: '20'
    });
    form.appendChild(name);
    // The keyboard shows digits only for the age.
    var age = document.createElement('input', {
        id: 'age', name: 'age', 'class': 'field', placeholder: 'Age', 'keyboard-type': 'number', maxlength: '3'
    });
    form.appendChild(age);
    var note = document.createElement('textarea', {
        id: 'note', name: 'note', 'class': 'field', placeholder: 'A note: the box grows as you type',
        'auto-height': 'true', maxlength: '200', style: 'height: auto; min-height: 36px; padding: 6px 8px'
    });
    form.appendChild(note);
    var count = document.createElement('text', { id: 'count', text: '0 / 200', style: 'margin-bottom: 8px; color: #888888' });
    form.appendChild(count);
    note.addEventListener('input', function (event) {
        count.setAttribute('text', event.detail.value.length + ' / 200');
    });
    // The name's return key ("Next") moves the typing on to the note.
    name.addEventListener('confirm', function () { note.call('focus', {}); });

    var notify = document.createElement('label', { id: 'notify-label', 'class': 'line', 'for': 'notify' });
    notify.appendChild(document.createElement('text', { text: 'Notify', 'class': 'caption' }));
    notify.appendChild(document.createElement('switch', { id: 'notify', name: 'notify' }));
    form.appendChild(notify);

    var level = document.createElement('view', { 'class': 'line' });
    level.appendChild(document.createElement('text', { text: 'Level', 'class': 'caption' }));
    level.appendChild(document.createElement('slider', {
        id: 'level', name: 'level', min: '0', max: '100', step: '5', value: '50', style: 'flex: 1'
    }));
    form.appendChild(level);

    // Each choice is a label: a tap on its text toggles the box in it.
    function choice(tag, value, text) {
        var label = document.createElement('label', { 'class': 'choice' });
        label.appendChild(document.createElement(tag, { id: tag + '-' + value, value: value, 'class': 'box' }));
        label.appendChild(document.createElement('text', { text: text }));
        return label;
    }
    var toppings = document.createElement('checkbox-group', { id: 'toppings', name: 'toppings', 'class': 'line' });
    toppings.appendChild(choice('checkbox', 'tea', 'Tea'));
    toppings.appendChild(choice('checkbox', 'milk', 'Milk'));
    toppings.appendChild(choice('checkbox', 'sugar', 'Sugar'));
    form.appendChild(toppings);
    var size = document.createElement('radio-group', { id: 'size', name: 'size', 'class': 'line' });
    size.appendChild(choice('radio', 'small', 'Small'));
    size.appendChild(choice('radio', 'large', 'Large'));
    form.appendChild(size);

    var actions = document.createElement('view', { 'class': 'line' });
    actions.appendChild(document.createElement('button', { id: 'submit', type: 'submit', text: 'Submit', 'class': 'action' }));
    actions.appendChild(document.createElement('button', {
        id: 'reset', type: 'reset', text: 'Reset', 'class': 'action', style: 'margin-right: 0; background-color: #e94b3c'
    }));
    form.appendChild(actions);

    var shown = document.createElement('text', { id: 'shown', text: 'Submit the form to see its values here' });
    form.appendChild(shown);
    form.addEventListener('submit', function (event) {
        shown.setAttribute('text', JSON.stringify(event.detail.value));
        console.log('submitted ' + JSON.stringify(event.detail.value));
    });
    form.addEventListener('reset', function () { shown.setAttribute('text', 'The form was reset'); });
    return form;
}

// The badge: a gradient ground, a disc of the chosen colour with a white ring and three bars.
function drawBadge(ctx, colour) {
    var ground = ctx.createLinearGradient(0, 0, 96, 0);
    ground.addColorStop(0, '#3c9d9b');
    ground.addColorStop(1, '#52b69a');
    ctx.fillStyle = ground;
    ctx.fillRect(0, 0, 96, 60);
    ctx.beginPath();
    ctx.arc(30, 30, 20, 0, Math.PI * 2);
    ctx.fillStyle = colour;
    ctx.fill();
    ctx.beginPath();
    ctx.arc(30, 30, 20, 0, Math.PI * 2);
    ctx.strokeStyle = '#ffffff';
    ctx.lineWidth = 3;
    ctx.stroke();
    ctx.fillStyle = '#ffffff';
    [12, 24, 18].forEach(function (height, i) {
        ctx.fillRect(60 + i * 11, 50 - height, 8, height);
    });
}

page.onStart(function () {
    var body = document.createElement('body', { style: 'background-color: #f5f5f5' });
    var card = document.createElement('view', { id: 'card', 'class': 'card' });
    var row = document.createElement('view', { 'class': 'row' });
    var colours = ['#e94b3c', '#f2a541', '#3c9d9b'];
    colours.forEach(function (colour, index) {
        var cell = document.createElement('view', {
            id: 'cell' + index, 'class': 'cell', 'data-colour': colour, style: { 'background-color': colour }
        });
        cell.addEventListener('click', function (event) {
            console.log('tapped ' + event.target.dataset.colour);
            card.setStyle({ 'background-color': event.target.dataset.colour });
            drawBadge(badge.getContext('2d'), event.target.dataset.colour);
        });
        row.appendChild(cell);
    });
    // A small canvas beside the cells, drawn through its 2D context (again with a tapped cell's colour).
    var badge = document.createElement('canvas', { id: 'badge', width: 96, height: 60, style: 'width: 96px; height: 60px' });
    drawBadge(badge.getContext('2d'), colours[0]);
    row.appendChild(badge);
    card.appendChild(row);
    body.appendChild(card);

    // A scroll-view holding the form and fifty rows: drag it with the mouse; the header stays at the
    // top once it gets there. A focused field is kept above the keyboard.
    var list = document.createElement('scroll-view', { id: 'list', 'class': 'list' });
    list.appendChild(document.createElement('text', { text: 'Drag the list to scroll it', style: 'padding: 16px' }));
    list.appendChild(buildForm());
    var header = document.createElement('sticky', { 'class': 'header' });
    header.appendChild(document.createElement('text', { text: 'Fifty rows', style: 'color: #ffffff' }));
    list.appendChild(header);
    for (var i = 1; i <= 50; i++) {
        var item = document.createElement('view', {
            'class': 'item', style: { 'background-color': i % 2 ? '#ffffff' : '#f0f0f0' }
        });
        item.appendChild(document.createElement('text', { text: 'Row ' + i }));
        list.appendChild(item);
    }
    list.addEventListener('scrolltolower', function () { console.log('reached the end of the list'); });
    body.appendChild(list);

    // A list-view: 200 items, every tenth a title row, the others an entry with a coloured swatch.
    // Only the rows on screen have views; each cell type's views are reused as the list scrolls.
    var items = document.createElement('list-view', { id: 'items', 'class': 'items', 'cell-type-key': 'kind' });
    var titleRow = document.createElement('cell', { 'cell-type': 'title', 'class': 'title-row' });
    titleRow.appendChild(document.createElement('text', { text: '$bind.item.text', style: 'color: #ffffff' }));
    var entryRow = document.createElement('cell', { 'cell-type': 'entry', 'class': 'entry-row' });
    entryRow.appendChild(document.createElement('view', { 'class': 'swatch', style: '$bind.item.swatch' }));
    var entryText = document.createElement('text', { text: '$bind.item.text' });
    entryText.addEventListener('click', function (event) {
        console.log('tapped item ' + event.target.index);
    });
    entryRow.appendChild(entryText);
    items.appendChild(titleRow);
    items.appendChild(entryRow);
    body.appendChild(items);
    var data = [];
    for (var n = 0; n < 200; n++) {
        data.push(n % 10 === 0
            ? { kind: 'title', text: 'Items ' + (n + 1) + ' to ' + (n + 10) }
            : { kind: 'entry', text: 'Item ' + (n + 1), swatch: 'background-color: ' + colours[n % colours.length] });
    }
    items.call('load', { data: data });
    document.contentLoaded();
});

page.on('onResize', function (param) {
    console.log('native page ' + param.size.windowWidth + ' x ' + param.size.windowHeight);
});
