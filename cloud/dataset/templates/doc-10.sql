select * from piperlink where FItemID in(0)
