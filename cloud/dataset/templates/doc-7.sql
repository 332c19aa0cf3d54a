select * from V_PERFINANCE where FItemID=0
